/*
 * Runs a private X server, Xvfb, alone or with a window manager that has been seen to manage a
 * window before the start counts as done. Both start() overloads lead to startWithManager(), which
 * starts the server, learns its display number through a pipe, puts that in this process's
 * environment and only then starts the manager. Failures go through fail(), which takes down
 * whatever was already started and hands the reason back; an empty string means success. stop()
 * ends the processes before it removes their temporary folders.
 */
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::testing {
namespace {

// A program that cannot be executed is not reported here: the child ends with 127, and the caller
// finds out through alive() or a pipe that closes without data.
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1)
{
    std::vector<char*> argv;
    // execvp wants writable strings, so argv points into this copy, which must stay unchanged
    // until the exec.
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leads a process group whose number is its own pid, which is what lets stop()
        // signal a manager together with its helpers through kill(-pid).
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (!std::getenv("KESTRUNE_TEST_VERBOSE"))
            dup2(null, 2);
        // Descriptors inherited from the test are closed, except the one the child is to write to;
        // a pipe end left open here could keep a reader from seeing its end.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Asks with SIGTERM, polls 100 times 20 ms apart, so about 2 s, and then uses SIGKILL. The child
// is collected either way and pid becomes 0, which makes a second call do nothing.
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

// True while the process runs; an ended one is left for end() to collect.
bool alive(pid_t pid)
{
    if (pid <= 0)
        return true;
    siginfo_t info {};
    // WNOWAIT leaves the ended child uncollected, so its pid cannot be reused before end() signals
    // it. With WNOHANG a running child gives success and an si_pid of 0.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// The windows a property lists, or an empty list when it is missing or not in 32-bit format.
std::vector<Window> windowList(Display* d, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && data && format == 32) {
        // Xlib hands out 32-bit format items as unsigned long, also where that is 64 bits wide, so
        // they must not be read as 32-bit integers.
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        out.assign(ids, ids + count);
    }
    if (data)
        XFree(data);
    return out;
}

// A new folder of its own in the temporary folder (TMPDIR's, else /tmp), or "".
std::string makeTempFolder(const char* stem)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

bool haveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    // Takes one folder per round: "/usr/bin:/bin" is tried as "/usr/bin", then cut down to "/bin",
    // which has no colon and so is the last. Empty entries are passed over.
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

// Returns "" once the manager has listed, shown and let go of a probe window, else what it failed
// to do. All the steps share one deadline, and each wait gives up early when the manager ends.
std::string waitUntilManaging(const std::string& display, pid_t manager, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto waitUntil = [&](auto holds) {
        // The condition is tested before the deadline, so one that already holds passes even when
        // the time is used up.
        while (!holds()) {
            if (!alive(manager) || Clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    const auto why = [&](const char* what) {
        return std::string(alive(manager) ? "the window manager did not " : "the window manager ended before it did ")
            + what + " within " + std::to_string(timeoutMs / 1000) + " s";
    };

    Display* d = nullptr;
    if (!waitUntil([&] { return (d = XOpenDisplay(display.c_str())) != nullptr; }))
        return "cannot open the display " + display;
    const Window root = DefaultRootWindow(d);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
    std::string error;
    if (!waitUntil([&] { return !windowList(d, root, check).empty(); })) {
        error = why("announce itself (_NET_SUPPORTING_WM_CHECK)");
    } else {
        // Announcing itself is not yet managing: a window mapped while the
        // manager still starts up can stay unmanaged for good. So probe windows,
        // a new one after each wait (growing, for a slow machine), until one is
        // listed and shown.
        const auto listed = [&](Window probe) {
            const std::vector<Window> clients = windowList(d, root, clientList);
            return std::find(clients.begin(), clients.end(), probe) != clients.end();
        };
        const auto viewable = [&](Window probe) {
            XWindowAttributes attributes {};
            return XGetWindowAttributes(d, probe, &attributes) && attributes.map_state == IsViewable;
        };
        Window managed = 0;
        auto patience = std::chrono::milliseconds(100);
        while (!managed && alive(manager) && Clock::now() < until) {
            const Window probe = XCreateSimpleWindow(d, root, 0, 0, 64, 48, 0, 0, 0);
            XStoreName(d, probe, "kestrune-wm-probe");
            XMapWindow(d, probe);
            XFlush(d);
            const auto attempt = Clock::now() + patience;
            // The waits are 100, 200, 400, 800, 1600 and then 3200 ms for every further probe.
            patience = std::min(patience * 2, std::chrono::milliseconds(3200));
            while (alive(manager) && Clock::now() < std::min(attempt, until)) {
                if (listed(probe) && viewable(probe)) {
                    managed = probe;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            XDestroyWindow(d, probe);
            XFlush(d);
        }
        // The managed probe is already destroyed here; waiting until it leaves the list keeps a
        // test from finding it among its own windows.
        if (!managed)
            error = why("manage a new window (_NET_CLIENT_LIST)");
        else if (!waitUntil([&] { return !listed(managed); }))
            error = why("let go of a destroyed window");
    }
    XCloseDisplay(d);
    return error;
}

XServer::~XServer() { stop(); }

// The reason is taken by value, so it outlives the members stop() clears. stop() leaves missing_
// alone, so the caller can still tell a program that is not installed from a real failure.
std::string XServer::fail(std::string why, bool missing)
{
    missing_ = missing;
    stop();
    return why;
}

std::string XServer::start(bool withWindowManager, int width, int height)
{
    return startWithManager(withWindowManager ? std::vector<std::string> {"openbox", "--sm-disable"}
                                              : std::vector<std::string> {},
                            width, height);
}

std::string XServer::start(Manager manager, int width, int height)
{
    switch (manager) {
    case Manager::NoManager:
        return startWithManager({}, width, height);
    case Manager::Openbox:
        return start(true, width, height);
    case Manager::Xfwm4:
        // startWithManager() checks just the first word of the command, which is "env" here, so
        // the programs behind it are checked beforehand.
        for (const char* program : {"xfwm4", "dbus-run-session"})
            if (!haveProgram(program))
                return fail(std::string(program) + " is not installed", true);
        // The manager runs below dbus-run-session, so ending the started process alone could leave
        // others behind; this makes stop() signal the whole group.
        managerGroup_ = true;
        return startWithManager({"env", "NO_AT_BRIDGE=1", "dbus-run-session", "--", "xfwm4", "--compositor=off",
                                 "--sm-client-disable"},
                                width, height);
    case Manager::Mutter:
        for (const char* program : {"mutter", "dbus-run-session"})
            if (!haveProgram(program))
                return fail(std::string(program) + " is not installed", true);
        managerGroup_ = true;
        return startWithManager(
            {"env", "NO_AT_BRIDGE=1", "dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"}, width,
            height);
    case Manager::I3: {
        if (!haveProgram("i3"))
            return fail("i3 is not installed", true);
        managerFolder_ = makeTempFolder("kestrune-i3");
        if (managerFolder_.empty())
            return fail("mkdtemp failed", false);
        const std::string config = managerFolder_ + "/config";
        if (FILE* f = std::fopen(config.c_str(), "w")) {
            // Its socket here, not in a folder of its own under /tmp.
            std::fprintf(f, "# i3 config file (v4)\nfont pango:monospace 8\nfocus_follows_mouse no\n"
                            "ipc-socket %s/ipc\n",
                         managerFolder_.c_str());
            std::fclose(f);
        }
        return startWithManager({"i3", "-c", config, "--shmlog-size=0"}, width, height);
    }
    }
    return fail("no such window manager", false);
}

std::string XServer::startWithManager(const std::vector<std::string>& windowManager, int width, int height)
{
    missing_ = false;
    if (!haveProgram("Xvfb"))
        return fail("Xvfb is not installed", true);
    if (!windowManager.empty() && !haveProgram(windowManager.front()))
        return fail(windowManager.front() + " is not installed", true);
    int fds[2];
    if (pipe(fds) != 0)
        return fail("pipe failed", false);
    // Xvfb picks a free display itself and writes its number to the given descriptor once it is
    // ready. With -noreset it does not start afresh when its last client disconnects.
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
                  fds[1]);
    // With this process's copy of the write end closed, the read below ends even if Xvfb dies
    // without writing a number.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        return fail("Xvfb did not start", false);
    // A line of "99" becomes ":99". The variable is set before the manager is spawned, since the
    // manager finds its display through the inherited environment.
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    if (!windowManager.empty()) {
        // The manager's default settings, not the user's.
        home_ = makeTempFolder("kestrune-wm");
        if (home_.empty())
            return fail("mkdtemp failed", false);
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        wm_ = spawn(windowManager);
        if (const std::string error = waitUntilManaging(display_, wm_); !error.empty())
            return fail(windowManager.front() + ": " + error, false);
    }
    return {};
}

void XServer::stop()
{
    // This must come before end(), which sets wm_ to 0 and with it loses the group's number.
    if (managerGroup_ && wm_ > 0)
        kill(-wm_, SIGTERM); // the manager's own process group: its bus and settings daemon
    managerGroup_ = false;
    // The manager goes first, while its display still exists; the folders go last, when neither
    // process uses them any more.
    end(wm_);
    end(xvfb_);
    if (!managerFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(managerFolder_, ignored);
        managerFolder_.clear();
    }
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        home_.clear();
    }
}

} // namespace kestrune::testing
