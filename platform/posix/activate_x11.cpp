// Window activation on X11: find the started process's top-level window by
// _NET_WM_PID, then ask an EWMH window manager to maximize and activate it, or,
// with no such manager, size it to the screen (as far as the window allows) and
// give it the focus ourselves.

#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrune::platform {
namespace {

// Windows may vanish while they are scanned; their errors are not ours to report.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class ErrorGuard {
public:
    explicit ErrorGuard(Display* d) : display_(d), previous_(XSetErrorHandler(ignoreErrors)) {}
    ~ErrorGuard()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// True when the server has closed the connection (it ended, or another one now
// runs under the same name): Xlib ends the whole program on the next request
// that meets a closed connection, XCloseDisplay included.
bool connectionLost(Display* d)
{
    pollfd socket{ConnectionNumber(d), POLLIN, 0};
    if (::poll(&socket, 1, 0) <= 0)
        return false;
    if (socket.revents & (POLLHUP | POLLERR))
        return true;
    char byte = 0;
    return (socket.revents & POLLIN) && ::recv(socket.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// One connection, kept open; opened again should DISPLAY change or the server
// go away.
Display* display()
{
    static Display* connection = nullptr;
    static std::string connectedTo;
    const char* name = std::getenv("DISPLAY");
    const std::string wanted = name ? name : "";
    const bool lost = connection && connectionLost(connection);
    if (connection && !lost && wanted == connectedTo)
        return connection;
    if (lost)
        ::close(ConnectionNumber(connection)); // the rest of it is left behind: freeing it would talk to the server
    else if (connection)
        XCloseDisplay(connection);
    connectedTo = wanted;
    connection = wanted.empty() ? nullptr : XOpenDisplay(wanted.c_str());
    return connection;
}

bool cardinalProperty(Display* d, Window w, Atom property, Atom type, std::vector<unsigned long>& out)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    out.clear();
    if (XGetWindowProperty(d, w, property, 0, 1L << 16, False, type, &actualType, &format, &count,
                           &after, &data)
            != Success
        || !data)
        return false;
    if (format == 32 && actualType == type) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    XFree(data);
    return !out.empty();
}

// The process and every process it started: runners such as wine or dosbox
// may leave the window to a child.
std::set<long> processFamily(long root)
{
    std::set<long> family{root};
    std::vector<std::pair<long, long>> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (!end || *end || pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            const auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 1));
            char state = 0;
            long ppid = 0;
            rest >> state >> ppid;
            parents.emplace_back(pid, ppid);
        }
        closedir(proc);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parents)
            if (family.count(ppid) && family.insert(pid).second)
                grew = true;
    }
    return family;
}

bool usableWindow(Display* d, Window w)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes))
        return false;
    return attributes.map_state == IsViewable && !attributes.override_redirect
        && attributes.width > 1 && attributes.height > 1;
}

long windowPid(Display* d, Window w, Atom pidAtom)
{
    std::vector<unsigned long> pid;
    return cardinalProperty(d, w, pidAtom, XA_CARDINAL, pid) ? static_cast<long>(pid[0]) : 0;
}

// Top-level client windows: the window manager's list when it keeps one,
// otherwise the root's children and, for reparenting managers, theirs.
std::vector<Window> candidateWindows(Display* d, Window root, Atom pidAtom)
{
    std::vector<unsigned long> clients;
    if (cardinalProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, clients))
        return {clients.begin(), clients.end()};

    std::vector<Window> result;
    auto children = [d](Window parent) {
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        if (XQueryTree(d, parent, &rootReturn, &parentReturn, &list, &count) && list) {
            out.assign(list, list + count);
            XFree(list);
        }
        return out;
    };
    for (Window top : children(root)) {
        if (windowPid(d, top, pidAtom)) {
            result.push_back(top);
            continue;
        }
        for (Window inner : children(top))
            result.push_back(inner);
    }
    return result;
}

bool hasEwmhManager(Display* d, Window root)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    std::vector<unsigned long> wm;
    std::vector<unsigned long> self;
    return cardinalProperty(d, root, check, XA_WINDOW, wm)
        && cardinalProperty(d, static_cast<Window>(wm[0]), check, XA_WINDOW, self) && self[0] == wm[0];
}

void sendToManager(Display* d, Window root, Window w, const char* type, long a0, long a1, long a2,
                   long a3)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a0;
    event.xclient.data.l[1] = a1;
    event.xclient.data.l[2] = a2;
    event.xclient.data.l[3] = a3;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

// Ended: no such process, or one that has exited and only waits to be reaped
// (the game is not our child, so its parent may be slow to do that).
static bool processEnded(std::int64_t pid)
{
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size()
        && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

Activation activateWindow(std::int64_t pid)
{
    if (processEnded(pid))
        return Activation::Gone;
    Display* d = display();
    if (!d)
        return Activation::NotYet;

    ErrorGuard guard(d);
    const Window root = DefaultRootWindow(d);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const std::vector<Window> windows = candidateWindows(d, root, pidAtom);

    std::set<long> family;
    Window found = 0;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        if (pass == 1)
            family = processFamily(static_cast<long>(pid));
        for (Window w : windows) {
            const long owner = windowPid(d, w, pidAtom);
            const bool ours = pass == 0 ? owner == pid : (owner != 0 && family.count(owner));
            if (ours && usableWindow(d, w)) {
                found = w;
                break;
            }
        }
    }
    if (!found)
        return Activation::NotYet;

    if (hasEwmhManager(d, root)) {
        const long add = 1;
        const long fromPager = 2; // honoured without focus-stealing prevention
        sendToManager(d, root, found, "_NET_WM_STATE", add,
                      static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                      static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 1);
        sendToManager(d, root, found, "_NET_ACTIVE_WINDOW", fromPager, CurrentTime, 0, 0);
    } else {
        // A window that says it cannot grow so far (DOSBox's keeps the size of
        // the game's picture) gets its largest size, centred on the screen.
        const int screen = DefaultScreen(d);
        int width = DisplayWidth(d, screen);
        int height = DisplayHeight(d, screen);
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(d, found, &hints, &supplied) && (hints.flags & PMaxSize)) {
            if (hints.max_width > 1)
                width = std::min(width, hints.max_width);
            if (hints.max_height > 1)
                height = std::min(height, hints.max_height);
        }
        XMoveResizeWindow(d, found, (DisplayWidth(d, screen) - width) / 2, (DisplayHeight(d, screen) - height) / 2,
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
        XRaiseWindow(d, found);
        XSetInputFocus(d, found, RevertToParent, CurrentTime);
    }
    XFlush(d);
    return Activation::Activated;
}

} // namespace kestrune::platform
