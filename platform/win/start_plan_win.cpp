// On Windows every game program starts as it is: the system runs Windows
// programs itself, and a DOS one is refused by CreateProcess with its reason.

#include "platform/start_plan.h"

namespace kestrune::platform {

StartPlan planStart(const LaunchCommand& command)
{
    return {command, {}};
}

} // namespace kestrune::platform
