#pragma once
// Starting the game, knowing how it ended, and bringing its window to the
// front. One implementation for POSIX (X11) and one for Windows sit behind
// these calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::platform {

// How a process ended.
struct Ending {
    bool signalled = false; // ended by a signal (POSIX)
    int value = 0;          // its exit status, or the number of that signal
    bool failed() const { return signalled || value != 0; }
};

// "exited with status 1", "was ended by signal 11 (Segmentation fault)".
std::string describeEnding(const Ending& ending);

// A started program. It stays Kestrune's child until it has ended and
// ending() has said how (which reaps it on POSIX). Letting go of a Child
// closes only Kestrune's handles: the program goes on running.
class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    std::int64_t pid() const { return pid_; }
    // Ready once the program has ended: a pidfd that turns readable (Linux),
    // the process handle (Windows). -1 when the system gives none; then
    // ending() has to be asked from time to time.
    std::intptr_t endHandle() const { return handle_; }
    // How the program ended, once it has; nothing while it runs. Never blocks.
    std::optional<Ending> ending();

    // The file that holds the program's standard output and error; empty when
    // there is none (then logProblem() says why, unless none was asked for).
    const std::string& logPath() const { return logPath_; }
    const std::string& logProblem() const { return logProblem_; }
    // Up to count of the last lines the program wrote to its log.
    std::vector<std::string> lastLines(std::size_t count) const;

private:
    friend struct ChildAccess;
    void release();

    std::int64_t pid_ = 0;
    std::intptr_t handle_ = -1;
    int log_ = -1; // the log, open for reading
    std::optional<Ending> ending_;
    std::string logPath_;
    std::string logProblem_;
};

struct Started {
    std::int64_t pid = 0;
    std::string error; // empty when the program runs; otherwise names it and the reason
    Child child;
    bool ok() const { return error.empty(); }
};

// Kestrune's environment as it is now, NAME=value items (POSIX; empty on
// Windows, where a start takes the system's copy, which it makes under its
// own lock). Read where the environment may be changed, on the window's
// thread, and handed to a start made on a worker: the C library's environment
// is no thread's to read while another sets a variable.
std::vector<std::string> currentEnvironment();

// Starts program (UTF-8 path; relative paths are taken from the current
// directory) with the arguments exactly as given, in workingFolder (the current
// directory when empty), as Kestrune's child in a session of its own. No shell
// is involved and the program is not searched for on PATH. With a logFile its
// standard output and error go to that file, which replaces the one of the last
// start, and its standard input is empty (POSIX). The log's folder is made
// when it is missing, and made private (as the log is) when it is not yet;
// when it is a link, another user's or cannot be made private, the program
// starts without a log and the child's logProblem() says why. environment
// holds NAME=value items that the program gets over Kestrune's own, which is
// own (see currentEnvironment()).
Started startProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const std::string& logFile = {},
                     const std::vector<std::string>& environment = {},
                     const std::vector<std::string>& own = currentEnvironment());

// Where the game's output is kept: $XDG_STATE_HOME/kestrune/game.log, or
// ~/.local/state/kestrune/game.log. Empty on Windows, where a game keeps its
// own console.
std::string gameLogPath();

// How long a program ran, as the message says it: "at once" under a second,
// else "after 3 seconds" (to the nearest second).
std::string whenInWords(double seconds);

// The message for a program that failed within moments of its start: shown
// names it, then how it ended and when, its last lines of output and where its
// log is: "sw.exe exited with status 1 at once."
std::string earlyFailureMessage(const std::string& shown, const Ending& ending, double seconds,
                                const Child& child);

// The same message for a failure told in other words than an ending: shown,
// then what (from "exited with status 1 at once" to the full stop), then the
// child's last lines of output and where its log is.
std::string failureMessage(const std::string& shown, const std::string& what, const Child& child);

enum class Activation {
    Activated, // the window was found and asked to be maximized and in front
    NotYet,    // the process runs but shows no window yet
    Gone,      // the process has ended
};

// One attempt to maximize and activate the top-level window of process pid (or
// of a process it started). Never blocks.
Activation activateWindow(std::int64_t pid);

} // namespace kestrune::platform
