#pragma once
// The launcher's work that looks into the player's file systems, as jobs for
// the helper process (helper_job.h). Each is defined beside the work it
// runs, in launcher.cpp and game_watch.cpp.

#include "platform/helper_job.h"

namespace kestrune::platform {

// Which program a game starts (Launcher::lookUp). Request: the game folder's
// bytes, the stored program. Result: the program found, then why there is
// none (empty when there is one). Tells "PATH" while it looks for the ports,
// then the folder.
JobFields lookUpJob(const JobFields& request, const JobNote& note);

// The checks before a start (Launcher::launch). Request: the game folder's
// bytes, the stored program, the program the last look-up found, the
// options. Result: the Launcher::Prepared's fields. Tells each place before
// it looks at it: "PATH", "folder", or "file:" and a file's path.
JobFields prepareJob(const JobFields& request, const JobNote& note);

// letJfswUseFolder. Request: the game folder's path. Result: its answer.
JobFields jfswFolderJob(const JobFields& request, const JobNote& note);

// The last lines of the port's own log since its start (GameWatch). Request:
// the log's UTF-8 path, the start's time in the file clock's ticks, the
// count. Result: the lines.
JobFields ownLogJob(const JobFields& request, const JobNote& note);

// The watch of the port's own log for a fatal error line while the game runs
// (GameWatch). Request: the log's UTF-8 path, the start's time in the file
// clock's ticks, how long to watch in milliseconds, the count. Looks at the
// log's size and time every GameWatch::kLogLookMs, telling the log at each
// look, and reads what was written since the last. Result: whether it found
// one, then (when it did) the log's last lines.
JobFields ownLogWatchJob(const JobFields& request, const JobNote& note);

// The add-on files among names in a folder and, for VoidSW, its addons
// folder (addon_search.h). Request: the folder's path, the port, the names.
// Result: each add-on's file name and its place in knownGrps().
JobFields addonsJob(const JobFields& request, const JobNote& note);

} // namespace kestrune::platform
