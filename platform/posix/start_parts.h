#pragma once
// What a start of the game needs on POSIX systems, shared by the start at
// the click (startProgram) and the start made ready ahead (ready_start.h):
// the new log, the game's environment, the child's record, and what a start
// that failed is called.

#include "platform/posix/fork_start.h"
#include "platform/process.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace kestrune::platform {

// The command line a helper process is started with: its first arguments.
inline constexpr const char* kHelperArgument = "--kestrune-helper";
// In a helper's environment, and so in that of whatever it starts.
inline constexpr const char* kHelperMark = "KESTRUNE_IN_HELPER";
inline constexpr const char* kHelperMarkSet = "KESTRUNE_IN_HELPER=1";

// A new, empty log (rw-------) at file in place of the last one, in a folder
// of Kestrune's own; -1 and why in problem when there is none.
int newLog(const std::string& file, std::string& problem);

// Kestrune's environment, own, with the NAME=value items of environment in
// place of its own.
std::vector<std::string> gameEnvironment(const std::vector<std::string>& own,
                                         const std::vector<std::string>& environment);

// The message for a start that did not happen.
std::string startError(const ForkStart& start, const std::string& shown, const std::string& workingFolder);

// A started program as a Child: its pid, its pidfd (opened here), its log.
void makeChild(Started& started, pid_t pid, int log, const std::string& logPath, std::string logProblem);

} // namespace kestrune::platform
