#pragma once
// The one command-line text that Windows hands a new process, built so that
// CommandLineToArgvW (and the C runtime's parser) give back exactly the
// program and the arguments.

#include "core/command_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// The program path, always quoted, then each argument, one blank
// apart (quoteWindowsArgument). It is the launch command's text with the
// program path always in quotes.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

} // namespace kestrune::platform
