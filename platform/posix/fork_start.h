#pragma once
// The game's start in its folder, with the calling thread held by neither the
// folder nor the program file: fork() (no vfork, whose parent waits until the
// child's exec), then in the child only async-signal-safe calls: the signal
// mask and dispositions reset, a session of its own, the standard files, the
// folder entered, the program executed. What failed comes back through a
// close-on-exec pipe, read with a limit on the child's silence; a child held
// by a file system that does not answer is killed and left then.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kestrune::platform {

struct ForkStart {
    enum Outcome { Started, NoFork, FolderFailed, ProgramIsFolder, ExecFailed, Silent };
    Outcome outcome = Started;
    pid_t pid = 0; // Started: the game's
    int error = 0; // the system's errno for NoFork, FolderFailed and ExecFailed
};

// argv and envp end with a null; folder empty: the current one. silence is
// how long the child may take to enter the folder and start the program. log, when
// not -1, becomes standard output and error, and /dev/null standard input.
ForkStart forkStart(const char* program, char* const* argv, char* const* envp, const std::string& folder, int log,
                    std::chrono::milliseconds silence);

// How the start of child pid went, told through report, the read end of its
// close-on-exec pipe (closed here): it ends with the exec, or brings what
// failed (reportFailure, async-signal-safe). A child silent for silence is
// killed and let go of.
ForkStart awaitExec(pid_t pid, int report, std::chrono::milliseconds silence);
void reportFailure(int report, ForkStart::Outcome step, int error);

} // namespace kestrune::platform
