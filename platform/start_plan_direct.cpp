/*
 * Plans a start without any runner, passing on the command's own program.
 */
#include "platform/start_plan.h"

namespace kestrune::platform {

StartPlan planStart(const LaunchCommand& command)
{
    return {command.program, command.arguments, command.workingFolder, command.text, {}};
}

} // namespace kestrune::platform
