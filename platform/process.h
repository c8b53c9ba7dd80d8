#pragma once
// Starting the game and bringing its window to the front. One implementation
// for POSIX (X11) and one for Windows sit behind these two calls.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::platform {

struct Started {
    std::int64_t pid = 0;
    std::string error; // empty when the program runs; otherwise names it and the reason
    bool ok() const { return error.empty(); }
};

// Starts program (UTF-8 path; relative paths are taken from the current
// directory) with the arguments exactly as given, in workingFolder (the current
// directory when empty), detached from Kestrune. No shell is involved and the
// program is not searched for on PATH.
Started startProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder);

enum class Activation {
    Activated, // the window was found and asked to be maximized and in front
    NotYet,    // the process runs but shows no window yet
    Gone,      // the process has ended
};

// One attempt to maximize and activate the top-level window of process pid (or
// of a process it started). Never blocks.
Activation activateWindow(std::int64_t pid);

} // namespace kestrune::platform
