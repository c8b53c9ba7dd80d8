#pragma once
// How a launch command really starts on this system: directly, or through the
// runner that the program file needs.

#include "core/launch_command.h"

#include <string>

namespace kestrune::platform {

// The command as it will run (its text is what the user is shown), and why
// it cannot start this way; a program of this system starts as it was built.
struct StartPlan : LaunchCommand {
    std::string error; // empty unless the program cannot be started this way
    bool ok() const { return error.empty(); }
};

StartPlan planStart(const LaunchCommand& command);

} // namespace kestrune::platform
