#pragma once
// What a DOS program can be given, as text: its own name and a map's as DOS
// file names (8.3), the options of its command line, and the lines DOSBox runs
// to start it. Pure string rules, the same on every system.

#include "core/launch_command.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The command tail in a DOS program's PSP, its CR not counted.
inline constexpr std::size_t kDosTailMost = 126;

// A name DOS can open as it stands: up to eight characters, optionally a dot
// and up to three more, of the characters DOS allows, and not a device name.
// DOS also allows &, which a DOSBox command line cannot carry.
bool isDosName(std::string_view name);

// A DOS name made from name, to suggest in a message; fallback is its base
// when nothing of name can be kept.
std::string dosNameLike(std::string_view name, std::string_view fallback);

// Why option cannot reach a DOS program as one item of its command line;
// empty when it can. DOS hands a program one line that the program splits at
// blanks, and DOSBox's shell reads redirections and pipes in it.
std::string dosOptionProblem(std::string_view option);

// Lines given to DOSBox with -c run as lines of its AUTOEXEC.BAT, where % starts
// a variable; %% stands for the sign itself.
std::string batchLine(std::string_view text);

// Why command cannot start as the DOS program name (its file name) with
// folder (its folder) as drive C; empty when it can. Both, and the map, are
// in the file system's form (NativePath::bytes).
std::string dosCommandProblem(const LaunchCommand& command, const std::string& name, const std::string& folder);

} // namespace kestrune
