#pragma once
// The launcher's work that looks into the player's file systems, as jobs for
// the helper process (helper_job.h). Each is defined beside the work it
// runs, in launcher.cpp.

#include "platform/helper_job.h"

namespace kestrune::platform {

// Which program a game starts (Launcher::lookUp). Request: the game folder's
// bytes, the stored program. Result: the program found, then why there is
// none (empty when there is one). Tells "PATH" while it looks for the ports,
// then the folder.
JobFields lookUpJob(const JobFields& request, const JobNote& note);

} // namespace kestrune::platform
