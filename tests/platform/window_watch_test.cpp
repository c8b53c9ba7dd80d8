// The watch over the game's windows with the SDL2 stand-in, which makes its
// windows as SDL2 ports do, under a private X server and a window manager:
// whichever way the game's main window comes (after a first window it
// replaces, as the same window mapped again, after a startup window, made
// full screen by the game), it ends up maximized (full screen where the game
// or a tiling manager makes it so) and active, and the first window is not
// left maximized in front. A window the user has changed is left alone.

#include "platform/activation_watch.h"
#include "platform/process.h"
#include "standin_run.h"
#include "watch_run.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

class SdlGameTest {
protected:
    // Starts the server and the stand-in, watched as the launcher watches a
    // game; false when the test is to skip (why is set) or failed.
    bool begin(Manager manager, const char* windows)
    {
#ifndef KESTRUNE_SDL_STANDIN
        (void)manager;
        (void)windows;
        why_ = "skipped: libsdl2-dev is not installed (the SDL2 stand-in is not built)";
        return false;
#else
        ensureApplication();
        const std::string error = server_.start(manager);
        if (!error.empty()) {
            if (server_.missingProgram())
                why_ = "skipped: " + error;
            else
                ADD_FAILURE() << error;
            return false;
        }
        dir_ = makeTempDir("kestrune-sdl");
        record_ = dir_ / "record.txt";
        setenv("KESTRUNE_SDL_RECORD", record_.c_str(), 1);
        setenv("KESTRUNE_SDL_WINDOWS", windows, 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        started_ = platform::startProgram(KESTRUNE_SDL_STANDIN, {}, dir_.string());
        if (!started_.ok()) {
            ADD_FAILURE() << started_.error;
            return false;
        }
        watch_ = std::make_unique<platform::ActivationWatch>();
        report_ = std::make_unique<WatchReport>(*watch_);
        watch_->watch(started_.pid);
        screen_ = std::make_unique<Screen>(server_.display());
        if (!screen_->open()) {
            ADD_FAILURE() << "cannot open " << server_.display();
            return false;
        }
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

    std::string stateOf(Window w)
    {
        return "viewable=" + std::to_string(screen_->viewable(w)) + " maximized="
            + std::to_string(screen_->maximized(w)) + " fullscreen=" + std::to_string(screen_->fullScreen(w))
            + " active=" + std::to_string(screen_->active() == w);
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
