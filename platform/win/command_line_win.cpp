#include "platform/win/command_line_win.h"

namespace kestrune::platform {

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments)
{
    // The program name is read up to the next quote, without any escapes.
    std::string line = "\"";
    line += program;
    line += '"';
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quoteWindowsArgument(argument);
    }
    return line;
}

} // namespace kestrune::platform
