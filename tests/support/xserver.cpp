#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::testing {
namespace {

pid_t spawn(const std::vector<std::string>& args, int keepFd = -1)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (!std::getenv("KESTRUNE_TEST_VERBOSE"))
            dup2(null, 2);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

bool managerRunning(const std::string& display)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool ok = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &count, &after, &data)
            == Success
        && count == 1;
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return ok;
}

} // namespace

bool haveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        rest.erase(0, colon + 1);
    }
    return false;
}

XServer::~XServer() { stop(); }

std::string XServer::start(bool withWindowManager, int width, int height)
{
    if (!haveProgram("Xvfb"))
        return "Xvfb is not installed";
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                   "-noreset"},
                  fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        end(xvfb_);
        return "Xvfb did not start";
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    if (withWindowManager) {
        if (!haveProgram("openbox"))
            return "openbox is not installed";
        char dir[] = "/tmp/kestrune-wm-XXXXXX";
        if (!mkdtemp(dir))
            return "mkdtemp failed";
        home_ = dir;
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        wm_ = spawn({"openbox", "--sm-disable"});
        for (int i = 0; i < 250 && !managerRunning(display_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!managerRunning(display_))
            return "openbox did not start";
    }
    return {};
}

void XServer::stop()
{
    end(wm_);
    end(xvfb_);
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        home_.clear();
    }
}

} // namespace kestrune::testing
