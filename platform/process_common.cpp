// What both systems share: moving a started game around, and what is said
// about a program that has ended.

#include "platform/process.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kestrune::platform {

// Only release() differs between the systems: how the handles are closed.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

// Closes what this Child holds before taking over the other's handles, since overwriting them
// would leak them. The exchanges leave the other with pid 0, handles of -1 and no ending, so its
// destructor finds nothing to close. The self check matters because release() would otherwise drop
// the very handles about to be moved.
Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, 0);
        handle_ = std::exchange(other.handle_, -1);
        log_ = std::exchange(other.log_, -1);
        ending_ = std::exchange(other.ending_, std::nullopt);
        logPath_ = std::move(other.logPath_);
        logProblem_ = std::move(other.logProblem_);
    }
    return *this;
}

Child::~Child() { release(); }

std::string describeEnding(const Ending& ending)
{
    if (ending.signalled) {
#ifdef _WIN32
        const char* name = nullptr;
#else
        const char* name = ::strsignal(ending.value);
#endif
        std::string text = "was ended by signal " + std::to_string(ending.value);
        // Without a name, as in the Windows build, the text stops at the number.
        if (name && *name)
            text += std::string(" (") + name + ")";
        return text;
    }
    // Windows exception codes arrive as negative ints: -1073741819 becomes 0xC0000005 here and is
    // shown in hex, while a plain status such as 3 stays decimal.
    const auto code = static_cast<unsigned>(ending.value);
    if (code >= 0xC0000000u) { // a Windows exception, such as 0xC0000005 for an access violation
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", code);
        return std::string("exited with status ") + hex;
    }
    return "exited with status " + std::to_string(ending.value);
}

std::string whenInWords(double seconds)
{
    // Negated so that a NaN also ends here and never reaches lround.
    if (!(seconds >= 1.0))
        return "at once";
    // Rounds halves up: 1.4 gives "after 1 second", 1.5 gives "after 2 seconds".
    const long whole = std::lround(seconds);
    return "after " + std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}

std::string earlyFailureMessage(const std::string& shown, const Ending& ending, double seconds, const Child& child)
{
    return failureMessage(shown, describeEnding(ending) + " " + whenInWords(seconds), child);
}

std::string failureMessage(const std::string& shown, const std::string& what, const Child& child)
{
    std::string text = shown + " " + what + ".";
    // With a log, its last eight lines or a note that it is empty follow; without one, the reason
    // is given, if there is one.
    if (!child.logPath().empty()) {
        const std::vector<std::string> lines = child.lastLines(8);
        if (lines.empty()) {
            text += "\n\nIt wrote nothing to its output (" + child.logPath() + ").";
        } else {
            text += "\n\nIts last lines of output:\n";
            for (const std::string& line : lines)
                text += "\n" + line;
            text += "\n\nThe whole output is in " + child.logPath() + ".";
        }
    } else if (!child.logProblem().empty()) {
        text += "\n\n" + child.logProblem();
    }
    return text;
}

} // namespace kestrune::platform
