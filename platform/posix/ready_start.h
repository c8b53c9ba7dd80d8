#pragma once
// The game's start made ready before the click: a small program of
// Kestrune's (kestrune-starter, posix/starter.c), started ahead with the
// game's log as its output, waits on a socket; the click writes one byte to
// it, and it enters the game folder and becomes the game (execve) at once. So the click costs one write on the
// window's thread and the game's own start, no thread's or process's start.
// The waiting process has a session of its own and does not end with
// Kestrune's threads; it ends when Kestrune lets go of it or ends (its pipe
// closes) without becoming the game.

#include "platform/process.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrune::platform {

class ReadyStart {
public:
    // Starts the waiting process for the start startProgram would make with
    // these (see process.h); off the window's thread. error() says why none
    // could be made.
    ReadyStart(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder, const std::string& logFile,
               const std::vector<std::string>& environment, const std::vector<std::string>& own);
    ~ReadyStart();
    ReadyStart(const ReadyStart&) = delete;
    ReadyStart& operator=(const ReadyStart&) = delete;

    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }

    // Whether Kestrune's environment is still the one the game was given
    // when this was made. Looks at no file.
    bool environmentUnchanged() const;

    // The start: one byte to the waiting process. Never blocks; false when
    // it is gone (then nothing starts).
    bool go();

    // Once go() has been called, off the window's thread: how the start
    // went, as startProgram tells it; waits at most for the helpers' silence.
    // lookAgain is set when the program or the game folder was not there any
    // more: a new look may find what to start.
    Started started(bool& lookAgain);

private:
    struct Process;
    std::unique_ptr<Process> process_;
    std::string error_;
};

} // namespace kestrune::platform
