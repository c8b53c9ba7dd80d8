#pragma once
// What a process shows on an X display, looked at with Xlib.

#include <string>
#include <vector>

namespace kestrune::testing {

// One of the process's windows that is on screen, and how much of it is black
// and how much red.
struct ShownWindow {
    int width = 0;
    int height = 0;
    long black = 0;
    long red = 0;
};

// The viewable windows whose _NET_WM_PID is pid, found through the window
// manager's frames. Windows that go while they are looked at are left out.
std::vector<ShownWindow> windowsOfProcess(const std::string& display, long pid);

} // namespace kestrune::testing
