#pragma once
// A private X server (Xvfb) for one test program, optionally with openbox as
// its window manager. Both are ended by their own process ids.

#include <string>
#include <sys/types.h>

namespace kestrune::testing {

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb on a free display, sets DISPLAY, and starts openbox when asked
    // (waiting until it manages the screen). Returns an error text or "".
    std::string start(bool withWindowManager, int width = 1024, int height = 768);
    void stop();

    const std::string& display() const { return display_; }

private:
    pid_t xvfb_ = 0;
    pid_t wm_ = 0;
    std::string display_;
    std::string home_;
};

// True when the program is on PATH.
bool haveProgram(const std::string& name);

} // namespace kestrune::testing
