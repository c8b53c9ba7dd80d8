#pragma once
// A private X server (Xvfb) for one test program, optionally with a window
// manager (openbox unless told otherwise). Both are ended by their own
// process ids.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrune::testing {

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb on a free display, sets DISPLAY, and starts openbox when asked.
    // Returns an error text or "".
    std::string start(bool withWindowManager, int width = 1024, int height = 768);
    // The same with the window manager started by its command line, for example
    // {"xfwm4", "--compositor=off"}; it runs with a configuration folder of its
    // own (XDG_CONFIG_HOME), and the start waits until it manages windows. An
    // empty command starts no window manager.
    std::string startWithManager(const std::vector<std::string>& command, int width = 1024, int height = 768);

    // The same with one of the window managers the tests know: xfwm4 and
    // mutter run in a D-Bus session of their own (for their settings), the
    // whole session ended with them; i3 with a small configuration of its own.
    enum class Manager { NoManager, Openbox, Xfwm4, I3, Mutter };
    std::string start(Manager manager, int width = 1024, int height = 768);
    void stop();

    // After a failed start: true when a program was missing (a test then skips),
    // false when it was there but did not come up (a test then fails).
    bool missingProgram() const { return missing_; }

    const std::string& display() const { return display_; }
    pid_t windowManagerPid() const { return wm_; }

private:
    std::string fail(std::string why, bool missing);

    pid_t xvfb_ = 0;
    pid_t wm_ = 0;
    bool missing_ = false;
    bool managerGroup_ = false; // the manager leads a process group of helpers
    std::string managerFolder_; // what start(Manager) wrote for the manager
    std::string display_;
    std::string home_;
};

// Waits until the window manager `manager` (its process id; 0 when not ours to
// watch) manages new windows on `display`: it has announced itself
// (_NET_SUPPORTING_WM_CHECK), and a probe window mapped here shows up in its
// _NET_CLIENT_LIST, viewable, and leaves the list again when destroyed.
// Returns an error text or "".
std::string waitUntilManaging(const std::string& display, pid_t manager, int timeoutMs = 30000);

// True when the program is on PATH.
bool haveProgram(const std::string& name);

} // namespace kestrune::testing
