#pragma once
// How a launch command really starts on this system: directly, or through the
// runner that the program file needs.

#include "core/launch_command.h"

#include <string>
#include <vector>

namespace kestrune::platform {

struct StartPlan {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingFolder;
    std::string text;  // what the user is shown: the command as it will run
    std::string error; // empty unless the program cannot be started this way
    bool ok() const { return error.empty(); }
};

StartPlan planStart(const LaunchCommand& command);

} // namespace kestrune::platform
