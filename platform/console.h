#pragma once
// Where --help, --version and a refused argument are printed.

#include <string_view>

namespace kestrune::platform {

// Writes out to the standard output and err to the standard error (UTF-8,
// lines ending in \n), before the program ends without opening a window.
//
// On Windows kestrune.exe is a window program, and one started from a console
// (cmd.exe, PowerShell) is given no standard output: what it wrote would go
// nowhere. So a stream that leads nowhere is first reopened on the console of
// the program that started Kestrune (AttachConsole, then CONOUT$); one sent
// to a file or a pipe stays where it goes. Without a parent console (started
// from Explorer or a shortcut) nothing is shown and nothing changes. There
// the lines end in CR LF, and the console gets the text as UTF-16, so every
// letter shows whatever its code page.
void printToConsole(std::string_view out, std::string_view err);

} // namespace kestrune::platform
