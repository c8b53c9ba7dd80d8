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

// What a plan takes from the files and the PATH for a program started in a
// working folder: the program's kind, the runner that kind needs, and what
// keeps it from starting directly. Looked at once (lookAtProgram, which reads
// the program file and searches the PATH), so that a plan for other arguments
// (planStart with a look) touches no file.
struct ProgramLook {
    std::string program; // what was looked at (UTF-8)
    std::string workingFolder;
    int kind = 0; // the system's own kinds (ProgramKind on POSIX)
    std::string runner; // the runner's path found on the PATH; empty when none is needed or none was found
    std::string problem; // what keeps a program of this system from starting directly; empty when nothing
    bool fits(const LaunchCommand& command) const
    {
        return command.program == program && command.workingFolder == workingFolder;
    }
};

ProgramLook lookAtProgram(const std::string& program, const std::string& workingFolder);

// The plan from a look made for command's program and working folder.
StartPlan planStart(const LaunchCommand& command, const ProgramLook& look);

inline StartPlan planStart(const LaunchCommand& command)
{
    return planStart(command, lookAtProgram(command.program, command.workingFolder));
}

} // namespace kestrune::platform
