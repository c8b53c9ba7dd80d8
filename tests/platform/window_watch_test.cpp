// The watch over the game's windows with the SDL2 stand-in, which makes its
// windows as SDL2 ports do, under a private X server and a window manager:
// whichever way the game's main window comes (after a first window it
// replaces, as the same window mapped again, after a startup window, made
// full screen by the game), it ends up maximized (full screen where the game
// or a tiling manager makes it so) and active, and the first window is not
// left maximized in front. A window of a fixed size, as a port's in windowed
// mode, ends up in front, focused and in the middle of the work area, at its
// own size; a dialog, a window for another one or a GTK window of a fixed size
// before it is a startup window, brought to the front where it is. A window
// the user has changed is left alone.

#include "platform/activation_watch.h"
#include "platform/process.h"
#include "standin_run.h"
#include "watch_run.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;
using Manager = XServer::Manager;

namespace {

// How the stand-in's windows come (KESTRUNE_SDL_WINDOWS).
struct Case {
    const char* name;
    const char* windows;
    bool gameFullScreen; // the game makes its main window full screen
    bool startupFirst; // the first window is a startup window: never maximized
    bool sameWindow; // the first window comes back as the main one
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"FirstWindowReplaced", "replace", false, false, false},
    {"FirstWindowMappedAgain", "again", false, false, true},
    {"FixedSizeStartupWindowFirst", "startup", false, true, false},
    {"StartupDialogFirst", "dialog", false, true, false},
    {"FullScreenByTheGame", "fullscreen", true, false, false},
};

// The same with every window of the stand-in of a fixed size (KESTRUNE_SDL_SIZE).
const Case kFixedSizeCases[] = {
    {"FixedSizeWindowReplaced", "replace", false, false, false},
    {"FixedSizeWindowMappedAgain", "again", false, false, true},
    {"FixedSizeGtkStartupWindowFirst", "startup", false, true, false},
    {"FixedSizeDialogFirst", "dialog", false, true, false},
    {"FixedSizeTransientWindowFirst", "transient", false, true, false},
};

const Manager kManagers[] = {Manager::Openbox, Manager::Xfwm4, Manager::I3, Manager::Mutter};

std::string managerName(Manager m)
{
    switch (m) {
    case Manager::NoManager:
        return "WithoutWindowManager";
    case Manager::Openbox:
        return "WithOpenbox";
    case Manager::Xfwm4:
        return "WithXfwm4";
    case Manager::I3:
        return "WithI3";
    case Manager::Mutter:
        return "WithMutter";
    }
    return "";
}

// Windows the test looks at may have gone meanwhile.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The window system as the test sees it, on a connection of its own.
class Screen {
public:
    explicit Screen(const std::string& display) : d_(XOpenDisplay(display.c_str())) { XSetErrorHandler(ignoreErrors); }
    ~Screen()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    bool open() const { return d_ != nullptr; }

    Window active()
    {
        const auto w = longs(DefaultRootWindow(d_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return w.empty() ? 0 : static_cast<Window>(w[0]);
    }
    bool viewable(Window w)
    {
        XWindowAttributes attributes {};
        return w && XGetWindowAttributes(d_, w, &attributes) && attributes.map_state == IsViewable;
    }
    bool hasState(Window w, const char* name)
    {
        const auto states = longs(w, "_NET_WM_STATE", XA_ATOM);
        return std::find(states.begin(), states.end(), XInternAtom(d_, name, False)) != states.end();
    }
    bool maximized(Window w)
    {
        return hasState(w, "_NET_WM_STATE_MAXIMIZED_VERT") && hasState(w, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    bool fullScreen(Window w) { return hasState(w, "_NET_WM_STATE_FULLSCREEN"); }

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The window's inside, on the screen.
    Rect inside(Window w)
    {
        Window root = 0, child = 0;
        int localX = 0, localY = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        Rect r;
        if (XGetGeometry(d_, w, &root, &localX, &localY, &width, &height, &border, &depth))
            XTranslateCoordinates(d_, w, root, 0, 0, &r.x, &r.y, &child);
        r.width = static_cast<int>(width);
        r.height = static_cast<int>(height);
        return r;
    }
    // The window with the frame the manager says it drew around it.
    Rect outside(Window w)
    {
        Rect r = inside(w);
        const auto frame = longs(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (frame.size() == 4) {
            r.x -= static_cast<int>(frame[0]);
            r.y -= static_cast<int>(frame[2]);
            r.width += static_cast<int>(frame[0] + frame[1]);
            r.height += static_cast<int>(frame[2] + frame[3]);
        }
        return r;
    }
    // Where the manager lets windows be: its work area, or the screen.
    Rect workArea()
    {
        const auto area = longs(DefaultRootWindow(d_), "_NET_WORKAREA", XA_CARDINAL);
        if (area.size() >= 4)
            return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                    static_cast<int>(area[3])};
        return {0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))};
    }
    // The work area on the monitor that holds the middle of w.
    Rect areaOf(Window w)
    {
        const Rect work = workArea();
        Rect m = work;
        if (halfWidth_) {
            const Rect r = outside(w);
            m = {2 * r.x + r.width < 2 * halfWidth_ ? 0 : halfWidth_, 0, halfWidth_,
                 DisplayHeight(d_, DefaultScreen(d_))};
        }
        const int left = std::max(work.x, m.x);
        const int top = std::max(work.y, m.y);
        return {left, top, std::min(work.x + work.width, m.x + m.width) - left,
                std::min(work.y + work.height, m.y + m.height) - top};
    }
    bool centred(Window w)
    {
        const Rect area = areaOf(w);
        const Rect r = outside(w);
        return std::abs(2 * r.x + r.width - (2 * area.x + area.width)) <= 2
            && std::abs(2 * r.y + r.height - (2 * area.y + area.height)) <= 2;
    }
    // Its smallest and largest size, as the window says.
    bool fixedSize(Window w, int width, int height)
    {
        XSizeHints hints {};
        long supplied = 0;
        return XGetWMNormalHints(d_, w, &hints, &supplied) && (hints.flags & PMinSize) && (hints.flags & PMaxSize)
            && hints.min_width == width && hints.max_width == width && hints.min_height == height
            && hints.max_height == height;
    }

    // A panel along the top of the screen, which the manager keeps windows off
    // (where it keeps a work area).
    void addPanel(int height)
    {
        const Window root = DefaultRootWindow(d_);
        const int width = DisplayWidth(d_, DefaultScreen(d_));
        panel_
            = XCreateSimpleWindow(d_, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
        Atom dock = XInternAtom(d_, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(d_, panel_, XInternAtom(d_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dock), 1);
        long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
        XChangeProperty(d_, panel_, XInternAtom(d_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(strut), 12);
        XChangeProperty(d_, panel_, XInternAtom(d_, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(strut), 4);
        XMapWindow(d_, panel_);
        XFlush(d_);
    }
    bool hasWorkArea() { return !longs(DefaultRootWindow(d_), "_NET_WORKAREA", XA_CARDINAL).empty(); }

    // Two monitors side by side, the right one primary, for as long as this
    // connection lasts. False without RandR 1.5.
    bool splitIntoTwoMonitors()
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XRRQueryExtension(d_, &event, &error) || !XRRQueryVersion(d_, &major, &minor) || (major == 1 && minor < 5))
            return false;
        const int width = DisplayWidth(d_, DefaultScreen(d_)) / 2;
        const int height = DisplayHeight(d_, DefaultScreen(d_));
        for (int i = 0; i < 2; ++i) {
            XRRMonitorInfo m {};
            m.name = XInternAtom(d_, i == 0 ? "KESTRUNE-LEFT" : "KESTRUNE-RIGHT", False);
            m.primary = i == 1;
            m.x = i * width;
            m.width = width;
            m.height = height;
            m.mwidth = 300;
            m.mheight = 200;
            XRRSetMonitor(d_, DefaultRootWindow(d_), &m);
        }
        XSync(d_, False);
        halfWidth_ = width;
        return true;
    }

    // What the user does by dragging the title bar: a move as a pager asks it.
    void move(Window w, int x, int y)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(d_, "_NET_MOVERESIZE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = NorthWestGravity | (1L << 8) | (1L << 9) | (2L << 12);
        event.xclient.data.l[1] = x;
        event.xclient.data.l[2] = y;
        XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(d_);
    }

    // What the user does with the restore button: a request as a pager sends it.
    void removeState(Window w, const char* first, const char* second)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(d_, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0; // remove
        event.xclient.data.l[1] = static_cast<long>(XInternAtom(d_, first, False));
        event.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(d_, second, False)) : 0;
        event.xclient.data.l[3] = 2;
        XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(d_);
    }

private:
    Window panel_ = 0;
    int halfWidth_ = 0; // when the screen has two monitors side by side

    std::vector<unsigned long> longs(Window w, const char* property, Atom type)
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(d_, w, XInternAtom(d_, property, False), 0, 64, False, type, &actual, &format, &count,
                               &after, &data)
                == Success
            && data && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            out.assign(values, values + count);
        }
        if (data)
            XFree(data);
        return out;
    }

    Display* d_;
};

// The stand-in's record: its windows by role, and every line.
struct SdlRecord {
    std::map<std::string, Window> windows;
    std::vector<std::string> lines;

    static SdlRecord read(const fs::path& file)
    {
        SdlRecord r;
        r.lines = readLines(file);
        for (const std::string& line : r.lines) {
            std::istringstream words(line);
            std::string what, role;
            unsigned long id = 0;
            if (words >> what >> id >> role && what == "window")
                r.windows[role] = static_cast<Window>(id);
        }
        return r;
    }
    Window of(const std::string& role) const
    {
        const auto found = windows.find(role);
        return found == windows.end() ? 0 : found->second;
    }
    // Where the stand-in saw window w, each time that changed.
    std::vector<std::string> places(Window w) const
    {
        const std::string prefix = "place " + std::to_string(w) + " ";
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    bool hasLine(const std::string& wanted) const
    {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    }
    // Whether the stand-in ever saw window w maximized or full screen.
    bool everEnlarged(Window w) const
    {
        const std::string prefix = "state " + std::to_string(w) + " ";
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(prefix, 0) == 0
                && (line.find("maximized=1") != std::string::npos || line.find("fullscreen=1") != std::string::npos);
        });
    }
};

// What the desk has besides the manager when the game starts.
struct Desk {
    const char* size = nullptr; // KESTRUNE_SDL_SIZE, when not null
    bool panel = false; // a panel along the top of the screen
    bool twoMonitors = false; // a screen twice as wide, two monitors on it
};

class SdlGameTest {
protected:
    // Starts the server and the stand-in, watched as the launcher watches a
    // game; false when the test is to skip (why is set) or failed.
    bool begin(Manager manager, const char* windows, Desk desk = {})
    {
#ifndef KESTRUNE_SDL_STANDIN
        (void)manager;
        (void)windows;
        (void)desk;
        why_ = "skipped: libsdl2-dev is not installed (the SDL2 stand-in is not built)";
        return false;
#else
        ensureApplication();
        const std::string error = server_.start(manager, desk.twoMonitors ? 2048 : 1024, 768);
        if (!error.empty()) {
            if (server_.missingProgram())
                why_ = "skipped: " + error;
            else
                ADD_FAILURE() << error;
            return false;
        }
        screen_ = std::make_unique<Screen>(server_.display());
        if (!screen_->open()) {
            ADD_FAILURE() << "cannot open " << server_.display();
            return false;
        }
        if (desk.twoMonitors && !screen_->splitIntoTwoMonitors()) {
            why_ = "skipped: the X server has no RandR 1.5 monitors";
            return false;
        }
        if (desk.panel) {
            screen_->addPanel(60);
            // Managers that keep a work area take the panel off it.
            if (!waitFor([&] { return !screen_->hasWorkArea() || screen_->workArea().y == 60; })) {
                ADD_FAILURE() << "the work area leaves out no panel";
                return false;
            }
        }
        dir_ = makeTempDir("kestrune-sdl");
        record_ = dir_ / "record.txt";
        setenv("KESTRUNE_SDL_RECORD", record_.c_str(), 1);
        setenv("KESTRUNE_SDL_WINDOWS", windows, 1);
        if (desk.size)
            setenv("KESTRUNE_SDL_SIZE", desk.size, 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        started_ = platform::startProgram(KESTRUNE_SDL_STANDIN, {}, dir_.string());
        if (!started_.ok()) {
            ADD_FAILURE() << started_.error;
            return false;
        }
        watch_ = std::make_unique<platform::ActivationWatch>();
        report_ = std::make_unique<WatchReport>(*watch_);
        watch_->watch(started_.pid);
        return true;
#endif
    }

    void end()
    {
        if (started_.pid > 0) {
            kill(static_cast<pid_t>(started_.pid), SIGTERM);
            waitFor([&] { return started_.child.ending().has_value(); });
        }
        report_.reset();
        watch_.reset();
        screen_.reset();
        server_.stop();
        unsetenv("KESTRUNE_SDL_RECORD");
        unsetenv("KESTRUNE_SDL_WINDOWS");
        unsetenv("KESTRUNE_SDL_SIZE");
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }

    // The window of role, once the stand-in has made it, maximized (or full
    // screen) and active: the watch runs meanwhile.
    bool inFront(const std::string& role, bool fullScreen, Window& window)
    {
        return report_->runUntil(
            [&] {
                window = SdlRecord::read(record_).of(role);
                return window && screen_->viewable(window) && screen_->active() == window
                    && (fullScreen ? screen_->fullScreen(window) : screen_->maximized(window));
            },
            std::chrono::seconds(30));
    }

    // The window of role, once the stand-in has made it, active and in the
    // middle of the work area.
    bool centredInFront(const std::string& role, Window& window)
    {
        return report_->runUntil(
            [&] {
                window = SdlRecord::read(record_).of(role);
                return window && screen_->viewable(window) && screen_->active() == window && screen_->centred(window);
            },
            std::chrono::seconds(30));
    }

    std::string stateOf(Window w)
    {
        const Screen::Rect r = screen_->outside(w);
        const Screen::Rect area = screen_->areaOf(w);
        return "viewable=" + std::to_string(screen_->viewable(w)) + " maximized="
            + std::to_string(screen_->maximized(w)) + " fullscreen=" + std::to_string(screen_->fullScreen(w))
            + " active=" + std::to_string(screen_->active() == w) + " frame at " + std::to_string(r.x) + ","
            + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + ", work area "
            + std::to_string(area.x) + "," + std::to_string(area.y) + " " + std::to_string(area.width) + "x"
            + std::to_string(area.height);
    }

    std::string seen()
    {
        std::string text;
        for (const std::string& line : SdlRecord::read(record_).lines)
            text += "\n  " + line;
        return text;
    }

    XServer server_;
    fs::path dir_;
    fs::path record_;
    platform::Started started_;
    std::unique_ptr<platform::ActivationWatch> watch_;
    std::unique_ptr<WatchReport> report_;
    std::unique_ptr<Screen> screen_;
    std::string why_;
};

class WindowWatchTest : public SdlGameTest, public ::testing::TestWithParam<std::tuple<Manager, Case>> {
protected:
    void TearDown() override { end(); }
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<Manager, Case>>& info)
{
    return std::string(std::get<1>(info.param).name) + "_" + managerName(std::get<0>(info.param));
}

// The same desks, for the window the user changes.
class WindowWatchUserTest : public SdlGameTest, public ::testing::TestWithParam<Manager> {
protected:
    void TearDown() override { end(); }
};

// The same desks and ways, with windows of a fixed size.
class FixedSizeWindowTest : public WindowWatchTest { };

} // namespace

TEST_P(WindowWatchTest, TheMainWindowEndsUpMaximizedAndActive)
{
    const auto& [manager, c] = GetParam();
    if (!begin(manager, c.windows)) {
        if (!why_.empty())
            GTEST_SKIP() << why_;
        return;
    }
    // A tiling manager knows no maximized state: full screen there.
    const bool fullScreen = c.gameFullScreen || manager == Manager::I3;
    Window main = 0;
    const bool shown = inFront("main", fullScreen, main);
    const SdlRecord record = SdlRecord::read(record_);
    std::string seen;
    for (const std::string& line : record.lines)
        seen += "\n  " + line;
    ASSERT_TRUE(shown) << "main window " << main << ": " << stateOf(main) << "; the stand-in saw:" << seen;
    EXPECT_TRUE(watch_->isWatching()) << "the watch follows the game for its whole time";
    EXPECT_GE(watch_->activations(), 1);

    const Window first = record.of("first");
    ASSERT_NE(first, 0u);
    if (c.sameWindow) {
        EXPECT_EQ(first, main);
    } else {
        EXPECT_NE(first, main);
        EXPECT_FALSE(screen_->viewable(first) && (screen_->maximized(first) || screen_->fullScreen(first)))
            << "the first window left maximized: " << stateOf(first);
        EXPECT_NE(screen_->active(), first);
    }
    if (c.startupFirst) {
        EXPECT_FALSE(record.everEnlarged(first)) << "a startup window is never maximized:" << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(X11, WindowWatchTest,
                         ::testing::Combine(::testing::ValuesIn(kManagers), ::testing::ValuesIn(kCases)), caseName);

TEST_P(WindowWatchUserTest, AWindowTheUserRestoredIsLeftAloneWhenTheGameMapsItAgain)
{
    const Manager manager = GetParam();
    if (!begin(manager, "replace")) {
        if (!why_.empty())
            GTEST_SKIP() << why_;
        return;
    }
    const bool fullScreen = manager == Manager::I3;
    Window main = 0;
    ASSERT_TRUE(inFront("main", fullScreen, main)) << stateOf(main);

    // The user takes the window out of the state Kestrune gave it.
    if (fullScreen)
        screen_->removeState(main, "_NET_WM_STATE_FULLSCREEN", nullptr);
    else
        screen_->removeState(main, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    ASSERT_TRUE(report_->runUntil([&] { return !screen_->maximized(main) && !screen_->fullScreen(main); },
                                  std::chrono::seconds(10)))
        << stateOf(main);

    // The game withdraws that window, maps it again, then maps a new one:
    // the new one comes to the front once the watch has seen all before it.
    kill(static_cast<pid_t>(started_.pid), SIGUSR1);
    Window late = 0;
    ASSERT_TRUE(inFront("late", fullScreen, late)) << stateOf(late);
    // (A tiling manager may keep it unmapped behind the new one.)
    const std::vector<std::string> lines = SdlRecord::read(record_).lines;
    const std::string withdrawn = "withdrawn " + std::to_string(main);
    const auto again = std::find(lines.rbegin(), lines.rend(), withdrawn);
    ASSERT_NE(again, lines.rend());
    EXPECT_NE(std::find(lines.rbegin(), again, "window " + std::to_string(late) + " late"), again)
        << "mapped again before the new one was made";
    EXPECT_FALSE(screen_->maximized(main) || screen_->fullScreen(main)) << stateOf(main);
}

INSTANTIATE_TEST_SUITE_P(X11, WindowWatchUserTest, ::testing::ValuesIn(kManagers),
                         [](const auto& info) { return managerName(info.param); });

// A fixed-size window is the game's in windowed mode: brought to the front,
// focused and moved to the middle of the work area (the screen, where the
// manager keeps none), at its own size. It is never maximized, nor made full
// screen, which xfwm4 and i3 do by stretching it to the screen's size; under
// i3 it floats, as i3 floats every window of a fixed size. A fixed-size
// startup window before it is brought to the front where the manager put it.
TEST_P(FixedSizeWindowTest, TheGameWindowEndsUpInTheMiddleAtItsOwnSize)
{
    const auto& [manager, c] = GetParam();
    if (!begin(manager, c.windows, {.size = "fixed", .panel = true})) {
        if (!why_.empty())
            GTEST_SKIP() << why_;
        return;
    }
    Window main = 0;
    ASSERT_TRUE(centredInFront("main", main))
        << "main window " << main << ": " << stateOf(main) << "; the stand-in saw:" << seen();
    EXPECT_TRUE(screen_->fixedSize(main, 640, 480)) << "the stand-in's window has min = max size hints";
    const auto inside = screen_->inside(main);
    EXPECT_EQ(inside.width, 640);
    EXPECT_EQ(inside.height, 480);
    EXPECT_FALSE(screen_->maximized(main) || screen_->fullScreen(main)) << stateOf(main);
    EXPECT_TRUE(watch_->isWatching());
    EXPECT_GE(watch_->activations(), 1);

    const SdlRecord record = SdlRecord::read(record_);
    const Window first = record.of("first");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(first == main, c.sameWindow);
    EXPECT_FALSE(record.everEnlarged(main)) << seen();
    if (c.startupFirst) {
        EXPECT_FALSE(record.everEnlarged(first)) << "a startup window is never maximized:" << seen();
        EXPECT_TRUE(record.hasLine("focus " + std::to_string(first))) << "brought to the front:" << seen();
        const auto places = record.places(first);
        ASSERT_FALSE(places.empty()) << seen();
        EXPECT_TRUE(std::all_of(places.begin(), places.end(), [&](const auto& p) { return p == places.front(); }))
            << "a startup window is left where the manager put it:" << seen();
    }
}

INSTANTIATE_TEST_SUITE_P(X11, FixedSizeWindowTest,
                         ::testing::Combine(::testing::ValuesIn(kManagers), ::testing::ValuesIn(kFixedSizeCases)),
                         caseName);

TEST_P(WindowWatchUserTest, AFixedSizeWindowTheUserMovedIsNotCentredAgainWhenTheGameMapsItAgain)
{
    const Manager manager = GetParam();
    if (!begin(manager, "again", {.size = "fixed"})) {
        if (!why_.empty())
            GTEST_SKIP() << why_;
        return;
    }
    Window main = 0;
    ASSERT_TRUE(centredInFront("main", main)) << stateOf(main) << "; the stand-in saw:" << seen();

    // The user drags it to the top left part of the screen.
    screen_->move(main, 20, 30);
    ASSERT_TRUE(report_->runUntil([&] { return !screen_->centred(main); }, std::chrono::seconds(10))) << stateOf(main);

    // The game withdraws it, maps it again, then maps a new one: the new one
    // comes to the middle and to the front, the one the user moved does not
    // come back to the middle (the manager puts it where it likes).
    const std::size_t before = SdlRecord::read(record_).lines.size();
    kill(static_cast<pid_t>(started_.pid), SIGUSR1);
    Window late = 0;
    ASSERT_TRUE(centredInFront("late", late)) << stateOf(late) << "; the stand-in saw:" << seen();
    EXPECT_FALSE(screen_->centred(main)) << stateOf(main);
    const SdlRecord record = SdlRecord::read(record_);
    const auto area = screen_->areaOf(main);
    const std::string centre = std::to_string(area.x + (area.width - 640) / 2) + " ";
    for (std::size_t i = before; i < record.lines.size(); ++i)
        EXPECT_NE(record.lines[i].rfind("place " + std::to_string(main) + " " + centre, 0), 0u)
            << "moved back to the middle:" << seen();
}

TEST_P(WindowWatchUserTest, OnTwoMonitorsAFixedSizeWindowComesToTheMiddleOfTheOneItIsOn)
{
    const Manager manager = GetParam();
    if (!begin(manager, "again", {.size = "fixed", .twoMonitors = true})) {
        if (!why_.empty())
            GTEST_SKIP() << why_;
        return;
    }
    // The middle of the monitor the manager put it on (the one where it asked
    // to be, or i3's focused one), not of the whole screen, across both.
    Window main = 0;
    ASSERT_TRUE(centredInFront("main", main)) << stateOf(main) << "; the stand-in saw:" << seen();
}
