#pragma once
// The one command-line text that Windows hands a new process, built so that
// CommandLineToArgvW (and the C runtime's parser) give back exactly the
// program and the arguments.

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// An argument as it goes into a command line: unchanged unless it is empty or
// holds a blank, a tab or a double quote; then quoted, with a backslash before
// each quote and the backslashes that precede a quote (or the closing quote)
// doubled.
std::string quoteWindowsArgument(std::string_view argument);

// The program path, always quoted, then each argument as above, one blank
// apart. For an ordinary command this is the launch command's text with the
// program path put in quotes.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

} // namespace kestrune::platform
