// Window activation on X11: find the started process's top-level window by
// _NET_WM_PID (its own, or that of a process it started), then ask an EWMH
// window manager to maximize and activate it (a window of a fixed size to
// move to the middle of its monitor's work area instead), or, with no such
// manager, size it to the screen (as far as the window allows) and give it
// the focus ourselves.

#include "platform/posix/x11_windows.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace kestrune::platform {
namespace {

// Windows may vanish while they are looked at; their errors are not ours to report.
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

void closeConnection(Display* d)
{
    if (connectionLost(d))
        ::close(ConnectionNumber(d)); // the rest of it is left behind: freeing it would talk to the server
    else
        XCloseDisplay(d);
}

// One connection for the single attempts, kept open; opened again should
// DISPLAY change or the server go away.
Display* sharedDisplay()
{
    static Display* connection = nullptr;
    static std::string connectedTo;
    const char* name = std::getenv("DISPLAY");
    const std::string wanted = name ? name : "";
    if (connection && !connectionLost(connection) && wanted == connectedTo)
        return connection;
    if (connection)
        closeConnection(connection);
    connectedTo = wanted;
    connection = wanted.empty() ? nullptr : XOpenDisplay(wanted.c_str());
    return connection;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::vector<unsigned long> longsProperty(Display* d, Window w, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, property, 0, 1L << 16, False, type, &actualType, &format, &count, &after,
                           &data)
            != Success
        || !data)
        return out;
    if (format == 32 && actualType == type) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    XFree(data);
    return out;
}

std::vector<Window> children(Display* d, Window parent)
{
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
}

long parentOf(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// The game itself, or a process it started (runners such as wine or dosbox
// may leave the window to a child): owner's line of parents reaches game.
bool ofTheGame(long owner, long game)
{
    if (owner <= 0)
        return false;
    for (int depth = 0; depth < 64 && owner > 1; ++depth) {
        if (owner == game)
            return true;
        owner = parentOf(owner);
    }
    return false;
}

enum class Look { Usable, NotYet, Never };

Look lookAt(Display* d, Window w)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.override_redirect)
        return Look::Never; // gone, or a menu or tooltip that no manager handles
    return attributes.map_state == IsViewable && attributes.width > 1 && attributes.height > 1 ? Look::Usable
                                                                                                : Look::NotYet;
}

long windowPid(Display* d, Window w)
{
    const auto pid = longsProperty(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL);
    return pid.empty() ? 0 : static_cast<long>(pid[0]);
}

// Top-level client windows: the window manager's list when it keeps one,
// otherwise the root's children and, for reparenting managers, theirs.
std::vector<Window> candidateWindows(Display* d, Window root)
{
    const auto clients = longsProperty(d, root, atom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    if (!clients.empty())
        return {clients.begin(), clients.end()};
    std::vector<Window> result;
    for (Window top : children(d, root)) {
        if (windowPid(d, top)) {
            result.push_back(top);
            continue;
        }
        for (Window inner : children(d, top))
            result.push_back(inner);
    }
    return result;
}

bool hasEwmhManager(Display* d, Window root)
{
    const Atom check = atom(d, "_NET_SUPPORTING_WM_CHECK");
    const auto wm = longsProperty(d, root, check, XA_WINDOW);
    if (wm.empty())
        return false;
    const auto self = longsProperty(d, static_cast<Window>(wm[0]), check, XA_WINDOW);
    return !self.empty() && self[0] == wm[0];
}

void sendToManager(Display* d, Window root, Window w, Atom type, long a0, long a1, long a2, long a3)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = a0;
    event.xclient.data.l[1] = a1;
    event.xclient.data.l[2] = a2;
    event.xclient.data.l[3] = a3;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// What Kestrune does with a window of the game it brings to the front.
enum class Placing {
    Maximize, // the game's main window: maximized (full screen under a tiling manager)
    Centre, // a game window of a fixed size: raised, focused and moved to the middle of the work area
    FrontOnly, // a startup window, or one the game made full screen: raised and focused as it is
};

bool fixedSize(Display* d, Window w)
{
    XSizeHints hints {};
    long supplied = 0;
    return XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize) && (hints.flags & PMaxSize)
        && hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

// A window GTK made: GTK puts properties of its own on each (_GTK_THEME_VARIANT
// on every window GTK 3 makes, _GTK_FRAME_EXTENTS where it draws the frame
// itself). The ports show their startup window with GTK, never the game.
bool madeByGtk(Display* d, Window w)
{
    int count = 0;
    Atom* properties = XListProperties(d, w, &count);
    if (!properties)
        return false;
    std::vector<char*> names(static_cast<std::size_t>(count), nullptr);
    bool gtk = false;
    if (count > 0 && XGetAtomNames(d, properties, count, names.data())) {
        for (char* name : names) {
            gtk = gtk || (name && std::string_view(name).starts_with("_GTK_"));
            if (name)
                XFree(name);
        }
    }
    XFree(properties);
    return gtk;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

Area intersection(const Area& a, const Area& b)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The monitor that holds the middle of the given area (the primary one, or
// the first, when none does), or the whole screen without RandR's monitors.
Area monitorOf(Display* d, Window root, const Area& of)
{
    const int screen = DefaultScreen(d);
    Area found {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(d, &event, &error) || !XRRQueryVersion(d, &major, &minor)
        || (major == 1 && minor < 5))
        return found;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &count);
    if (!monitors)
        return found;
    const int middleX = of.x + of.width / 2;
    const int middleY = of.y + of.height / 2;
    const auto holds = [&](const XRRMonitorInfo& m) {
        return middleX >= m.x && middleX < m.x + m.width && middleY >= m.y && middleY < m.y + m.height;
    };
    const XRRMonitorInfo* chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i)
        if (holds(monitors[i]))
            chosen = &monitors[i];
    for (int i = 0; i < count && !chosen; ++i)
        if (monitors[i].primary)
            chosen = &monitors[i];
    if (!chosen && count > 0)
        chosen = monitors;
    if (chosen)
        found = {chosen->x, chosen->y, chosen->width, chosen->height};
    XRRFreeMonitors(monitors);
    return found;
}

// Where the window manager lets windows be on the monitor of the area given:
// that monitor less the panels, as far as the manager tells them
// (_NET_WORKAREA of the current desktop, which may span every monitor).
Area workAreaOf(Display* d, Window root, const Area& of)
{
    const Area monitor = monitorOf(d, root, of);
    const auto areas = longsProperty(d, root, atom(d, "_NET_WORKAREA"), XA_CARDINAL);
    const auto desktop = longsProperty(d, root, atom(d, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    const std::size_t index = desktop.empty() ? 0 : desktop[0];
    if (areas.size() < 4 * (index + 1))
        return monitor;
    const Area work {static_cast<int>(static_cast<long>(areas[4 * index])),
                     static_cast<int>(static_cast<long>(areas[4 * index + 1])), static_cast<int>(areas[4 * index + 2]),
                     static_cast<int>(areas[4 * index + 3])};
    const Area both = intersection(monitor, work);
    return both.width > 0 && both.height > 0 ? both : monitor;
}

// Where a window goes for its frame (the manager's _NET_FRAME_EXTENTS, none
// when it tells none) to sit in the middle of its monitor's work area, its
// top left corner kept on it when it is larger: the frame's corner, and the
// inside's.
struct Centred {
    int frameX = 0, frameY = 0;
    int x = 0, y = 0;
};

// Where w lies on the root window, and its size; false when it is gone.
bool placeOnRoot(Display* d, Window root, Window w, int& x, int& y, unsigned& width, unsigned& height)
{
    Window rootReturn = 0;
    Window child = 0;
    int localX = 0;
    int localY = 0;
    unsigned border = 0;
    unsigned depth = 0;
    return XGetGeometry(d, w, &rootReturn, &localX, &localY, &width, &height, &border, &depth)
        && XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
}

std::optional<Centred> centredPlace(Display* d, Window root, Window w)
{
    int nowX = 0;
    int nowY = 0;
    unsigned width = 0;
    unsigned height = 0;
    if (!placeOnRoot(d, root, w, nowX, nowY, width, height))
        return std::nullopt;
    long left = 0;
    long right = 0;
    long top = 0;
    long bottom = 0;
    if (const auto frame = longsProperty(d, w, atom(d, "_NET_FRAME_EXTENTS"), XA_CARDINAL); frame.size() == 4) {
        left = static_cast<long>(frame[0]);
        right = static_cast<long>(frame[1]);
        top = static_cast<long>(frame[2]);
        bottom = static_cast<long>(frame[3]);
    }
    const int outerWidth = static_cast<int>(width + left + right);
    const int outerHeight = static_cast<int>(height + top + bottom);
    const Area area = workAreaOf(
        d, root, {nowX - static_cast<int>(left), nowY - static_cast<int>(top), outerWidth, outerHeight});
    Centred place;
    place.frameX = area.x + std::max(0, (area.width - outerWidth) / 2);
    place.frameY = area.y + std::max(0, (area.height - outerHeight) / 2);
    place.x = place.frameX + static_cast<int>(left);
    place.y = place.frameY + static_cast<int>(top);
    return place;
}

// Brings w to the front as placing says. A window to centre under a window
// manager comes back with the place asked for, which the manager may refuse.
std::optional<Centred> activate(Display* d, Window root, Window w, unsigned long userTime, Placing placing)
{
    std::optional<Centred> asked;
    if (hasEwmhManager(d, root)) {
        const long add = 1;
        const long fromPager = 2; // a user's request: honoured by focus-stealing prevention
        const auto supported = longsProperty(d, root, atom(d, "_NET_SUPPORTED"), XA_ATOM);
        const auto supports = [&](const char* name) {
            return std::find(supported.begin(), supported.end(), atom(d, name)) != supported.end();
        };
        if (placing == Placing::Centre) {
            // The game's picture keeps its size: maximized it would sit in a
            // corner of a larger frame, and full screen (xfwm4, i3) stretches
            // the window past the size the game draws. It is moved instead,
            // as a pager moves a window: by its frame's top left corner.
            asked = centredPlace(d, root, w);
            if (asked && supports("_NET_MOVERESIZE_WINDOW")) {
                const long northWest = NorthWestGravity;
                const long xAndY = (1L << 8) | (1L << 9);
                sendToManager(d, root, w, atom(d, "_NET_MOVERESIZE_WINDOW"), northWest | xAndY | (fromPager << 12),
                              asked->frameX, asked->frameY, 0);
            } else if (asked) {
                XMoveWindow(d, w, asked->frameX, asked->frameY); // a configure request, for the frame
            }
        }
        if (placing == Placing::Maximize) {
            // Tiling managers (i3) have no maximized state; full screen is what
            // puts the game over Kestrune's floating window there.
            if (!supports("_NET_WM_STATE_MAXIMIZED_VERT") && supports("_NET_WM_STATE_FULLSCREEN"))
                sendToManager(d, root, w, atom(d, "_NET_WM_STATE"), add,
                              static_cast<long>(atom(d, "_NET_WM_STATE_FULLSCREEN")), 0, 1);
            else
                sendToManager(d, root, w, atom(d, "_NET_WM_STATE"), add,
                              static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")),
                              static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ")), 1);
        }
        sendToManager(d, root, w, atom(d, "_NET_ACTIVE_WINDOW"), fromPager,
                      static_cast<long>(userTime ? userTime : CurrentTime), 0, 0);
    } else {
        // A window that says it cannot grow so far (DOSBox's keeps the size of
        // the game's picture) gets its largest size, centred on the screen; a
        // dialog stays as it is.
        if (placing != Placing::FrontOnly || fixedSize(d, w)) {
            const int screen = DefaultScreen(d);
            int width = DisplayWidth(d, screen);
            int height = DisplayHeight(d, screen);
            XSizeHints hints {};
            long supplied = 0;
            if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMaxSize)) {
                if (hints.max_width > 1)
                    width = std::min(width, hints.max_width);
                if (hints.max_height > 1)
                    height = std::min(height, hints.max_height);
            }
            XMoveResizeWindow(d, w, (DisplayWidth(d, screen) - width) / 2, (DisplayHeight(d, screen) - height) / 2,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
        }
        XRaiseWindow(d, w);
        // The server's own time: focus given with an older one than its last
        // focus change would be ignored.
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    XFlush(d);
    return asked;
}

// The parts of a window's _NET_WM_STATE that the watch follows.
enum StateBit : unsigned {
    kMaximizedVert = 1,
    kMaximizedHorz = 2,
    kMaximized = kMaximizedVert | kMaximizedHorz,
    kFullScreen = 4,
    kHidden = 8,
};

// What a mapped window of the game is to the watch.
enum class Kind {
    Main, // an ordinary window: the game's own, maximized (centred when it has a fixed size)
    Startup, // a dialog, a splash, a window for another one, a GTK window of a fixed size: to the front only
    Other, // a tool window, a menu and the like: left as it is
};

// X server times wrap around: later is within half the range ahead.
bool later(unsigned long a, unsigned long b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) > 0;
}

} // namespace

namespace x11 {

bool processEnded(std::int64_t pid)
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

void keepOutOfTaskBar(void* display, unsigned long window)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window)
        return;
    // Called on the splash's way to the screen: one round trip for the atoms,
    // none for the property. The window is not mapped, so no one else keeps a
    // state on it yet; Qt adds its own to it when it maps the window.
    char* names[] = {const_cast<char*>("_NET_WM_STATE"), const_cast<char*>("_NET_WM_STATE_SKIP_TASKBAR"),
                     const_cast<char*>("_NET_WM_STATE_SKIP_PAGER")};
    Atom atoms[3] = {};
    if (!XInternAtoms(d, names, 3, False, atoms))
        return;
    XChangeProperty(d, window, atoms[0], XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms + 1),
                    2);
    XFlush(d);
}

void requestActivation(void* display, unsigned long window)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window)
        return;
    // Without a manager nobody reads the request; Qt gives the focus itself then.
    const long fromPager = 2;
    const Window root = DefaultRootWindow(d);
    sendToManager(d, root, static_cast<Window>(window), atom(d, "_NET_ACTIVE_WINDOW"), fromPager, CurrentTime, 0, 0);
    XFlush(d);
}

struct GameWindowWatch::State {
    // One top-level window of the game, from the moment it is known to be the
    // game's until it is destroyed. Each time it is mapped it is looked at
    // anew: a game may withdraw a window and map it again.
    struct GameWindow {
        bool handled = false; // looked at since it was last mapped
        bool asked = false; // maximized (or full screen) asked for, not there yet
        bool centring = false; // a move to the middle asked for from x, y: the manager's answer still to come
        bool settled = false; // as Kestrune left it: a change from now on is someone else's
        bool leftAlone = false; // changed by the user (or the game) after Kestrune acted: not touched again
        bool startup = false; // a startup window
        bool placed = false; // Kestrune did not size it: its place and size are followed
        unsigned state = 0; // the StateBits it settled in
        int x = 0, y = 0;
        unsigned width = 0, height = 0;
    };

    long pid;
    unsigned long userTime;
    Display* d = nullptr;
    Window root = 0;
    bool ewmh = false;
    Atom clientList = 0;
    Atom pidAtom = 0;
    Atom netWmState = 0;
    Atom stateAtoms[4] = {}; // maximized vertically, horizontally, full screen, hidden
    Atom windowType = 0;
    Atom userTimeAtom = 0;
    Atom userTimeWindow = 0;
    Atom typeNormal = 0;
    std::vector<Atom> startupTypes; // dialog, splash
    std::vector<Atom> otherTypes; // the rest of EWMH's window types
    bool lookedAtAll = false;
    bool lost = false;
    std::set<Window> judged; // not the game's: never looked at again
    std::map<Window, GameWindow> game; // the game's top-level windows
    std::set<Window> unnamed; // no _NET_WM_PID yet (SDL 1.2 sets it after mapping)
    std::map<Window, long> listening; // what we asked to be told of each window

    void openAtoms()
    {
        const char* names[] = {"_NET_CLIENT_LIST",
                               "_NET_WM_PID",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_MAXIMIZED_VERT",
                               "_NET_WM_STATE_MAXIMIZED_HORZ",
                               "_NET_WM_STATE_FULLSCREEN",
                               "_NET_WM_STATE_HIDDEN",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_USER_TIME",
                               "_NET_WM_USER_TIME_WINDOW",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG",
                               "_NET_WM_WINDOW_TYPE_SPLASH",
                               "_NET_WM_WINDOW_TYPE_DESKTOP",
                               "_NET_WM_WINDOW_TYPE_DOCK",
                               "_NET_WM_WINDOW_TYPE_TOOLBAR",
                               "_NET_WM_WINDOW_TYPE_MENU",
                               "_NET_WM_WINDOW_TYPE_UTILITY",
                               "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                               "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                               "_NET_WM_WINDOW_TYPE_TOOLTIP",
                               "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                               "_NET_WM_WINDOW_TYPE_COMBO",
                               "_NET_WM_WINDOW_TYPE_DND"};
        constexpr int count = sizeof names / sizeof names[0];
        Atom atoms[count] = {};
        XInternAtoms(d, const_cast<char**>(names), count, False, atoms);
        clientList = atoms[0];
        pidAtom = atoms[1];
        netWmState = atoms[2];
        std::copy(atoms + 3, atoms + 7, stateAtoms);
        windowType = atoms[7];
        userTimeAtom = atoms[8];
        userTimeWindow = atoms[9];
        typeNormal = atoms[10];
        startupTypes.assign(atoms + 11, atoms + 13);
        otherTypes.assign(atoms + 13, atoms + count);
    }

    // Asks for more news of w. Whatever changed before the request is read
    // after it, so nothing slips past.
    void listen(Window w, long mask)
    {
        long& selected = listening[w];
        if ((selected | mask) != selected) {
            selected |= mask;
            XSelectInput(d, w, selected);
        }
    }

    unsigned stateOf(Window w)
    {
        unsigned bits = 0;
        for (unsigned long a : longsProperty(d, w, netWmState, XA_ATOM))
            for (unsigned i = 0; i < 4; ++i)
                if (a == stateAtoms[i])
                    bits |= 1u << i;
        return bits;
    }

    Kind kindOf(Window w)
    {
        // The types come in the client's order of preference: the first the
        // watch knows counts.
        for (unsigned long type : longsProperty(d, w, windowType, XA_ATOM)) {
            if (type == typeNormal)
                break;
            if (std::find(startupTypes.begin(), startupTypes.end(), type) != startupTypes.end())
                return Kind::Startup;
            if (std::find(otherTypes.begin(), otherTypes.end(), type) != otherTypes.end())
                return Kind::Other;
        }
        Window owner = 0;
        if (XGetTransientForHint(d, w, &owner) && owner)
            return Kind::Startup;
        // A window of a fixed size is the game's in a window of its own
        // (jfsw's in windowed mode) unless GTK made it: the ports' startup
        // windows are GTK's, of the size of what they hold, and of no type.
        return fixedSize(d, w) && madeByGtk(d, w) ? Kind::Startup : Kind::Main;
    }

    // The latest user input the game's windows have seen, or the click that
    // started it: a newer time than the manager last saw keeps focus-stealing
    // prevention from holding a later window back.
    unsigned long latestUserTime()
    {
        unsigned long latest = userTime;
        for (const auto& [w, g] : game) {
            Window timeWindow = w;
            if (const auto other = longsProperty(d, w, userTimeWindow, XA_WINDOW); !other.empty())
                timeWindow = static_cast<Window>(other[0]);
            const auto time = longsProperty(d, timeWindow, userTimeAtom, XA_CARDINAL);
            if (!time.empty() && time[0] != 0 && (latest == 0 || later(time[0], latest)))
                latest = time[0];
        }
        return latest;
    }

    bool whereItIs(Window w, int& x, int& y, unsigned& width, unsigned& height)
    {
        return placeOnRoot(d, root, w, x, y, width, height);
    }

    // sized: Kestrune asked for the window's size (maximized it), so the
    // manager's moves that follow are not the user's; its state tells.
    void settle(Window w, GameWindow& g, unsigned state, bool sized)
    {
        g.asked = false;
        g.centring = false;
        g.settled = true;
        g.state = state;
        // Only a manager lets the user move a window; without one, Kestrune's
        // own centring is all that moves it.
        g.placed = ewmh && !sized && whereItIs(w, g.x, g.y, g.width, g.height);
    }

    // Brings w to the front when it is a window of the game, on screen, and
    // not yet handled since it was mapped; true when it did.
    bool consider(Window w, bool descend)
    {
        if (judged.count(w))
            return false;
        auto known = game.find(w);
        if (known == game.end()) {
            long owner = windowPid(d, w);
            if (!owner && !unnamed.count(w)) {
                listen(w, PropertyChangeMask); // told when it gets one
                unnamed.insert(w);
                owner = windowPid(d, w);
            }
            if (!owner) {
                if (descend)
                    for (Window inner : children(d, w))
                        if (consider(inner, false))
                            return true;
                return false;
            }
            unnamed.erase(w);
            if (owner != pid && !ofTheGame(owner, pid)) {
                judged.insert(w);
                return false;
            }
            // Mapped, resized, withdrawn, destroyed; its state.
            listen(w, StructureNotifyMask | PropertyChangeMask);
            known = game.emplace(w, GameWindow {}).first;
        }
        GameWindow& g = known->second;
        if (g.handled)
            return false;
        switch (lookAt(d, w)) {
        case Look::Usable:
            break;
        case Look::Never:
            game.erase(known);
            judged.insert(w);
            return false;
        case Look::NotYet:
            return false;
        }
        g.handled = true;
        g.asked = false;
        g.centring = false;
        g.settled = false;
        if (g.leftAlone)
            return false;
        const Kind kind = kindOf(w);
        g.startup = kind == Kind::Startup;
        if (kind == Kind::Other)
            return false;
        const unsigned state = stateOf(w);
        // A window the game made full screen stays so; one that came back
        // maximized is left maximized.
        const bool asItShouldBe = (state & kFullScreen) || (state & kMaximized) == kMaximized;
        const Placing placing = g.startup || asItShouldBe ? Placing::FrontOnly
            : fixedSize(d, w)                              ? Placing::Centre
                                                           : Placing::Maximize;
        int fromX = 0;
        int fromY = 0;
        unsigned width = 0;
        unsigned height = 0;
        const bool wasThere = placing == Placing::Centre && whereItIs(w, fromX, fromY, width, height);
        const std::optional<Centred> asked = activate(d, root, w, latestUserTime(), placing);
        if (placing == Placing::Maximize && ewmh) {
            g.asked = true; // settled once the manager says so
        } else if (asked && wasThere && (fromX != asked->x || fromY != asked->y)) {
            // Settled once the manager has moved it, where it let it go.
            g.centring = true;
            g.x = fromX;
            g.y = fromY;
        } else {
            settle(w, g, state, placing == Placing::Maximize);
        }
        return true;
    }

    int lookAtAll()
    {
        int brought = 0;
        for (Window w : candidateWindows(d, root))
            brought += consider(w, false) ? 1 : 0;
        return brought;
    }

    void stateChanged(Window w)
    {
        const auto known = game.find(w);
        if (known == game.end())
            return;
        GameWindow& g = known->second;
        // While it is withdrawn the manager clears its state: no one's choice.
        if (!g.handled || g.leftAlone)
            return;
        const unsigned state = stateOf(w);
        if (g.asked) {
            if ((state & kFullScreen) || (state & kMaximized) == kMaximized)
                settle(w, g, state, true);
        } else if (g.settled && state != g.state) {
            g.leftAlone = true;
        }
    }

    void moved(Window w)
    {
        const auto known = game.find(w);
        if (known == game.end())
            return;
        GameWindow& g = known->second;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        if (g.handled && g.centring && !g.leftAlone) {
            // The manager's answer: the place asked for, or where it let the
            // window go instead (kept on the screen, say).
            if (whereItIs(w, x, y, width, height) && (x != g.x || y != g.y))
                settle(w, g, stateOf(w), false);
            return;
        }
        if (!g.handled || !g.settled || !g.placed || g.leftAlone)
            return;
        if (whereItIs(w, x, y, width, height) && (x != g.x || y != g.y || width != g.width || height != g.height))
            g.leftAlone = true;
    }

    void withdrawn(Window w)
    {
        const auto known = game.find(w);
        if (known == game.end())
            return;
        GameWindow& g = known->second;
        g.handled = false;
        g.asked = false;
        g.centring = false;
        g.settled = false;
    }

    void forget(Window w)
    {
        judged.erase(w);
        game.erase(w);
        unnamed.erase(w);
        listening.erase(w);
    }

    bool startupShown() const
    {
        return std::any_of(game.begin(), game.end(),
                           [](const auto& entry) { return entry.second.handled && entry.second.startup; });
    }

    // The number of windows the event brought to the front.
    int handle(const XEvent& e)
    {
        switch (e.type) {
        case MapNotify:
            // A new top-level window (or a manager's frame) on the root, or
            // one of the game's windows mapped again.
            return consider(e.xmap.window, e.xmap.event == root) ? 1 : 0;
        case ConfigureNotify:
            if (!game.count(e.xconfigure.window))
                return 0;
            moved(e.xconfigure.window);
            return consider(e.xconfigure.window, false) ? 1 : 0; // one that was too small to count
        case UnmapNotify:
            withdrawn(e.xunmap.window);
            return 0;
        case PropertyNotify:
            if (e.xproperty.window == root && e.xproperty.atom == clientList) {
                int brought = 0;
                for (unsigned long w : longsProperty(d, root, clientList, XA_WINDOW))
                    brought += consider(static_cast<Window>(w), false) ? 1 : 0;
                return brought;
            }
            if (e.xproperty.atom == netWmState)
                stateChanged(e.xproperty.window);
            else if (e.xproperty.atom == pidAtom && unnamed.count(e.xproperty.window))
                return consider(e.xproperty.window, true) ? 1 : 0;
            return 0;
        case DestroyNotify:
            forget(e.xdestroywindow.window);
            return 0;
        default:
            return 0;
        }
    }
};

GameWindowWatch::GameWindowWatch(std::int64_t pid, unsigned long userTime)
    : state_(std::make_unique<State>())
{
    state_->pid = static_cast<long>(pid);
    state_->userTime = userTime;
}

GameWindowWatch::~GameWindowWatch()
{
    if (state_->d)
        closeConnection(state_->d);
}

bool GameWindowWatch::open()
{
    const char* name = std::getenv("DISPLAY");
    if (state_->d || !name || !*name)
        return state_->d != nullptr;
    State& s = *state_;
    s.d = XOpenDisplay(name);
    if (!s.d)
        return false;
    s.root = DefaultRootWindow(s.d);
    s.openAtoms();
    s.ewmh = hasEwmhManager(s.d, s.root);
    XSelectInput(s.d, s.root, SubstructureNotifyMask | PropertyChangeMask);
    XFlush(s.d);
    return true;
}

int GameWindowWatch::socket() const { return state_->d ? ConnectionNumber(state_->d) : -1; }

bool GameWindowWatch::lost() const { return state_->lost; }

bool GameWindowWatch::startupShown() const { return state_->startupShown(); }

int GameWindowWatch::update()
{
    State& s = *state_;
    if (!s.d || s.lost)
        return 0;
    if (connectionLost(s.d)) {
        s.lost = true;
        return 0;
    }
    // Looking at a window reads replies, and Xlib queues the events that came
    // with them, as does the error guard's closing sync: read until the queue
    // is empty, or the socket would stay quiet with news in the queue.
    int brought = 0;
    do {
        ErrorGuard guard(s.d);
        if (!s.lookedAtAll) {
            s.lookedAtAll = true;
            brought += s.lookAtAll();
        }
        while (XPending(s.d) > 0) {
            XEvent event;
            XNextEvent(s.d, &event);
            brought += s.handle(event);
        }
    } while (XEventsQueued(s.d, QueuedAlready) > 0);
    return brought;
}

} // namespace x11

Activation activateWindow(std::int64_t pid)
{
    if (x11::processEnded(pid))
        return Activation::Gone;
    Display* d = sharedDisplay();
    if (!d)
        return Activation::NotYet;

    ErrorGuard guard(d);
    const Window root = DefaultRootWindow(d);
    const std::vector<Window> windows = candidateWindows(d, root);
    Window found = 0;
    for (int pass = 0; pass < 2 && !found; ++pass)
        for (Window w : windows) {
            const long owner = windowPid(d, w);
            const bool ours = pass == 0 ? owner == pid : ofTheGame(owner, static_cast<long>(pid));
            if (ours && lookAt(d, w) == Look::Usable) {
                found = w;
                break;
            }
        }
    if (!found)
        return Activation::NotYet;
    activate(d, root, found, 0, fixedSize(d, found) ? Placing::Centre : Placing::Maximize);
    return Activation::Activated;
}

} // namespace kestrune::platform
