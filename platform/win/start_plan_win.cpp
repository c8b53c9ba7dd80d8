// On Windows every game program starts as it is: the system runs Windows
// programs itself, and a DOS one is refused by CreateProcess with its reason.

#include "platform/start_plan.h"

namespace kestrune::platform {

ProgramLook lookAtProgram(const std::string& program, const std::string& workingFolder)
{
    return {program, workingFolder, 0, {}, {}};
}

StartPlan planStart(const LaunchCommand& command, const ProgramLook&)
{
    return {command, {}};
}

} // namespace kestrune::platform
