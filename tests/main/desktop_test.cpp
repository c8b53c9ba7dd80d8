// The program on a real X server with openbox, started as main() starts it
// under a Wayland session (with QT_QPA_PLATFORM chosen for itself): the game
// gets the environment the program was started with; a real click on "here"
// starts it with the click's time; a message stays above the window it
// blocks, with the focus, after a click on that window; the windows without
// a task-bar button ask the manager to keep them out of the task bar.

#include "app/program.h"
#include "decor/geometry.h"
#include "platform/activation_watch.h"
#include "platform/helper_process.h"
#include "platform/launcher.h"
#include "platform/toolkit.h"
#include "standin_run.h"
#include "windows/main/main_window.h"
#include "windows/main/run_page.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/config_viewer.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/splash_window.h"
#include "xserver.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <poll.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xproto.h>
#include <X11/keysym.h>

using namespace kestrune::windows;

extern char** environ;

namespace fs = std::filesystem;
using namespace kestrune::testing;

namespace {

XServer* server = nullptr;
std::set<std::string> startEnvironment; // as the program was started
fs::path environmentFile;

std::set<std::string> currentEnvironment()
{
    std::set<std::string> entries;
    for (char** e = environ; *e; ++e)
        entries.insert(*e);
    return entries;
}

// A click as the user makes it: through the X server, so the window manager
// and the program see it as they see a real one.
void realClick(QPoint global)
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XCloseDisplay(d);
}

// A key pressed and released as the user does it: to the window the X server
// gives the focus to.
void realKey(unsigned long keysym)
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const KeyCode code = XKeysymToKeycode(d, static_cast<KeySym>(keysym));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XCloseDisplay(d);
}

std::vector<unsigned long> rootList(const char* name)
{
    Display* d = XOpenDisplay(nullptr);
    std::vector<unsigned long> out;
    if (!d)
        return out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data)
            == Success
        && data) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
        XFree(data);
    }
    XCloseDisplay(d);
    return out;
}

std::set<std::string> windowStates(WId window)
{
    std::set<std::string> names;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data)
            == Success
        && data) {
        const auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (char* name = XGetAtomName(d, atoms[i])) {
                names.insert(name);
                XFree(name);
            }
        XFree(data);
    }
    XCloseDisplay(d);
    return names;
}

bool listed(QWidget* w)
{
    const auto clients = rootList("_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), static_cast<unsigned long>(w->winId())) != clients.end();
}

// Waits until the window manager has handled what the X server sent it
// before this call: it answers a _NET_REQUEST_FRAME_EXTENTS for a window of
// ours by setting the window's _NET_FRAME_EXTENTS, after the events that
// came before the request.
bool managerCaughtUp()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Window root = DefaultRootWindow(d);
    const Window w = XCreateSimpleWindow(d, root, 0, 0, 16, 16, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = w;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(d);
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(30);
    bool answered = false;
    while (!answered) {
        while (!answered && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            answered = e.type == PropertyNotify && e.xproperty.atom == extents;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (answered || left <= 0)
            break;
        pollfd readable {ConnectionNumber(d), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left));
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return answered;
}

// Sees a property change on one of this program's windows come back from the
// X server: it comes after every event the server sent before it.
class PropertyEcho : public QAbstractNativeEventFilter {
public:
    explicit PropertyEcho(unsigned long atom) : atom_(atom) { qApp->installNativeEventFilter(this); }
    ~PropertyEcho() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && static_cast<const xcb_property_notify_event_t*>(message)->atom == atom_)
                heard = true;
        }
        return false;
    }
    bool heard = false;

private:
    unsigned long atom_;
};

// Waits until this program has handled what the X server sent it before this
// call, and the work that posted for later.
bool programCaughtUp(QWidget* window)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Atom atom = XInternAtom(d, "KESTRUNE_TEST_ECHO", False);
    PropertyEcho echo(atom);
    const long value = 1;
    XChangeProperty(d, window->winId(), atom, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XCloseDisplay(d); // sent and handled by the server
    if (!QTest::qWaitFor([&] { return echo.heard; }, 30000))
        return false;
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return reached; }, 30000);
}

// Waits until a click's consequences have settled: the manager's answer to
// it, the program's answer to that (asking for another window's activation,
// say), and the manager's answer again.
bool settled(QWidget* window)
{
    for (int round = 0; round < 3; ++round)
        if (!managerCaughtUp() || !programCaughtUp(window))
            return false;
    return true;
}

QMessageBox* shownProblem()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server)
            GTEST_SKIP() << "skipped: no X server with openbox";
        root_ = makeTempDir("kestrune-desktop");
        game_ = root_ / "My Game";
        fs::create_directories(game_);
        fs::copy_file(KESTRUNE_STANDIN, game_ / "sw.exe");
        previous_ = fs::current_path();
        fs::current_path(root_);
        std::ofstream(root_ / "Kestrune.cfg", std::ios::binary) << "\"" << game_.string() << "/\"\r\n";
    }
    void TearDown() override
    {
        program_.reset();
        QApplication::processEvents();
        if (!root_.empty()) {
            fs::current_path(previous_);
            std::error_code ec;
            fs::remove_all(root_, ec);
        }
    }

    Form1* mainWindow()
    {
        program_ = std::make_unique<kestrune::app::Program>();
        program_->showMainWindow(); // as "Ok" on the splash does
        Form1* form = program_->mainWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        return form;
    }

    fs::path root_;
    fs::path game_;
    fs::path previous_;
    std::unique_ptr<kestrune::app::Program> program_;
};

} // namespace

TEST_F(DesktopTest, TheGameGetsTheEnvironmentTheProgramWasStartedWith)
{
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr) << "chosen for Kestrune alone";
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "and Kestrune uses it";

    Form1* form = mainWindow();
    QLabel* here = form->runPage()->here();
    realClick(here->mapToGlobal(here->rect().center()));
    // The stand-in writes the file whole before it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(environmentFile); }, 30000)) << "the game did not start";
    std::set<std::string> given;
    std::ifstream in(environmentFile);
    for (std::string line; std::getline(in, line);)
        given.insert(line);
    EXPECT_EQ(given, startEnvironment);

    // The watch got the click's time from the X server, for the window manager:
    // once the start, made on a worker, has come back, which may be after the
    // game has begun.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->launcher()->activationWatch()->userTime() != 0u; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->launcher()->activationWatch()->isWatching(); }, 15000));
}

TEST_F(DesktopTest, AMessageStaysAboveTheWindowItBlocksWithTheFocus)
{
    fs::remove(root_ / "Kestrune.cfg");
    fs::create_directories(root_ / "Kestrune.cfg"); // cannot be read: a message while the window loads
    Form1* form = mainWindow();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownProblem()) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(box, 5000)) << "it opens with the focus";

    // The user clicks on the main window, beside the message.
    // (Its frame as Qt tells it can still be the manager's first, a pixel wide.)
    const QRect boxArea = box->frameGeometry().united(box->geometry());
    QPoint beside = form->mapToGlobal(QPoint(form->width() - 20, form->height() - 20));
    if (boxArea.contains(beside))
        beside = form->mapToGlobal(QPoint(20, form->height() - 20));
    realClick(beside);
    ASSERT_TRUE(settled(form)) << "the window manager or the program did not answer";

    auto stacking = rootList("_NET_CLIENT_LIST_STACKING"); // bottom to top
    const auto at = [&](QWidget* w) {
        return std::find(stacking.begin(), stacking.end(), static_cast<unsigned long>(w->winId())) - stacking.begin();
    };
    // Once the click has settled, the focus and the place on top are the
    // message's, whichever way the manager and the program passed them on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            stacking = rootList("_NET_CLIENT_LIST_STACKING");
            return QApplication::activeWindow() == box && at(box) > at(form);
        },
        10000));
    EXPECT_EQ(QApplication::activeWindow(), box) << "the focus stays on the message";
    ASSERT_LT(at(box), static_cast<long>(stacking.size()));
    EXPECT_GT(at(box), at(form)) << "the message is above its window";

    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([] { return shownProblem() == nullptr; }, 10000)) << "Return answers it";
}

// openbox focuses no window by itself here: each window asks for the focus
// when it is shown, so the keys work on it with no click first. The splash's
// keys leave it for the main window; a secondary window's Escape gives the
// focus back to the main window.
TEST_F(DesktopTest, EachWindowTakesTheFocusWhenShownAndKeysWorkWithoutAClick)
{
    struct Start {
        const char* what;
        std::vector<unsigned long> keys;
        bool toOk; // the keys take the focus to "Ok" before the last one
    };
    const Start starts[] = {{"Escape", {XK_Escape}, false}, {"Tab to Ok, Return", {XK_Tab, XK_Tab, XK_Return}, true}};
    for (const Start& s : starts) {
        program_ = std::make_unique<kestrune::app::Program>();
        program_->start();
        Form5* splash = program_->splash();
        QWidget* ok = splash->command1();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isVisible(); }, 10000)) << "\"Ok\" is there";
        EXPECT_TRUE(QTest::qWaitForWindowActive(splash, 5000)) << s.what << ": the splash has the focus";
        for (std::size_t i = 0; i < s.keys.size(); ++i) {
            if (s.toOk && i + 1 == s.keys.size()) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return ok->hasFocus(); }, 5000)) << s.what;
            }
            realKey(s.keys[i]);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return program_->mainWindow() && program_->mainWindow()->isVisible(); }, 5000))
            << s.what << ": the main window did not come";
        EXPECT_TRUE(splash->isHidden());
        EXPECT_TRUE(QTest::qWaitForWindowActive(program_->mainWindow(), 5000)) << s.what << ": the main window";
    }

    Form1* form = program_->mainWindow();
    struct Secondary {
        const char* what;
        void (kestrune::app::Program::*open)();
        QWidget* (*window)(const kestrune::app::Program&);
    };
    const Secondary secondaries[] = {
        {"help", &kestrune::app::Program::openHelp, [](const kestrune::app::Program& p) -> QWidget* { return p.help(); }},
        {"about", &kestrune::app::Program::openAbout, [](const kestrune::app::Program& p) -> QWidget* { return p.about(); }},
    };
    for (const Secondary& w : secondaries) {
        (program_.get()->*w.open)();
        QWidget* shown = w.window(*program_);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowActive(shown, 5000)) << w.what << " opens with the focus";
        realKey(XK_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isHidden() && form->isVisible(); }, 5000)) << w.what;
        EXPECT_TRUE(QTest::qWaitForWindowActive(form, 5000)) << w.what << ": the focus is back on the main window";
    }
}

namespace {

// Counts the presses of one key that come from the X server to each window of this program.
class KeyPresses : public QAbstractNativeEventFilter {
public:
    explicit KeyPresses(unsigned code) : code_(code) { qApp->installNativeEventFilter(this); }
    ~KeyPresses() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto* key = static_cast<const xcb_key_press_event_t*>(message);
                if (key->detail == code_)
                    ++to[key->event];
            }
        }
        return false;
    }
    std::map<unsigned long, int> to;

private:
    unsigned code_;
};

bool held(Display* d, KeyCode code)
{
    char keys[32] = {};
    XQueryKeymap(d, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

} // namespace

// An Escape sent to the focused viewer as `xdotool key --window <viewer>
// Escape` sends it: the press through XTest, the release as a synthetic event
// (XSendEvent) to the window named, which the press has hidden by then. The X
// server never hears of the release: it holds Escape down and repeats it to
// whichever window has the focus. The windows opened after still come, take
// the focus and stay, however many repeats reach them.
TEST_F(DesktopTest, WindowsStillComeAfterAnEscapeWhoseReleaseTheServerNeverGot)
{
    std::ofstream(game_ / "sw.cfg", std::ios::binary) << "[Setup]\r\n";
    Form1* form = mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 5000));
    program_->openViewer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program_->viewer() && program_->viewer()->isVisible(); }, 10000));
    QWidget* viewer = program_->viewer();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer, 5000)) << "the viewer opens with the focus";

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    KeyPresses presses(escape);
    // Whatever happens, the X server lets go of Escape at the end, for the tests after.
    const std::unique_ptr<Display, void (*)(Display*)> letGo(d, [](Display* display) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, CurrentTime);
        XCloseDisplay(display);
    });
    const auto focus = [d] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus;
    };
    // Qt takes a window for active at the focus's first coming; the key goes
    // where the X server has the focus now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == viewer->winId(); }, 5000))
        << "the X server's focus is on " << std::hex << focus() << ", not on the viewer " << viewer->winId();
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isHidden() && form->isVisible(); }, 5000))
        << "Escape closes the viewer; " << presses.to[viewer->winId()] << " presses came to it, "
        << presses.to[form->winId()] << " to the main window; the X server's focus: " << std::hex << focus();
    XEvent release {};
    release.xkey.type = KeyRelease;
    release.xkey.display = d;
    release.xkey.window = viewer->winId();
    release.xkey.root = DefaultRootWindow(d);
    release.xkey.time = CurrentTime;
    release.xkey.same_screen = True;
    release.xkey.keycode = escape;
    XSendEvent(d, viewer->winId(), True, KeyReleaseMask, &release);
    XSync(d, False);
    ASSERT_TRUE(held(d, escape)) << "the X server let go of Escape";
    EXPECT_TRUE(QTest::qWaitForWindowActive(form, 5000)) << "the main window has the focus again";

    struct Secondary {
        const char* what;
        void (kestrune::app::Program::*open)();
        QWidget* (*window)(const kestrune::app::Program&);
    };
    const Secondary secondaries[] = {
        {"help", &kestrune::app::Program::openHelp, [](const kestrune::app::Program& p) -> QWidget* { return p.help(); }},
        {"about", &kestrune::app::Program::openAbout, [](const kestrune::app::Program& p) -> QWidget* { return p.about(); }},
        {"viewer", &kestrune::app::Program::openViewer,
         [](const kestrune::app::Program& p) -> QWidget* { return p.viewer(); }},
    };
    for (const Secondary& w : secondaries) {
        (program_.get()->*w.open)();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.window(*program_) && w.window(*program_)->isVisible(); }, 10000))
            << w.what << " is not shown";
        QWidget* shown = w.window(*program_);
        EXPECT_TRUE(QTest::qWaitForWindowActive(shown, 5000)) << w.what << " opens with the focus";
        // The repeats come to it, and it stays.
        const unsigned long id = shown->winId();
        const int before = presses.to[id];
        (void)QTest::qWaitFor([&] { return presses.to[id] >= before + 3 || shown->isHidden(); }, 15000);
        ASSERT_TRUE(settled(shown));
        ASSERT_TRUE(shown->isVisible()) << w.what << " went at a repeated Escape";
        EXPECT_GE(presses.to[id], before + 3) << w.what << ": no repeated Escape came";
        EXPECT_TRUE(form->isHidden()) << w.what;
        EXPECT_TRUE(QApplication::activeWindow() == shown) << w.what << " lost the focus";
        QTest::mouseClick(shown->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isHidden() && form->isVisible(); }, 5000)) << w.what;
    }
}

TEST_F(DesktopTest, WindowsWithoutATaskBarButtonStayOutOfTheTaskBarAndPagers)
{
    Form5 splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    const auto skips = [](QWidget* w) {
        const auto states = windowStates(w->winId());
        return states.count("_NET_WM_STATE_SKIP_TASKBAR") && states.count("_NET_WM_STATE_SKIP_PAGER");
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return skips(&splash); }, 10000)) << "the splash";

    Form4 help;
    for (int shown = 0; shown < 2; ++shown) { // the manager forgets the state of a hidden window
        help.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
        EXPECT_TRUE(QTest::qWaitFor([&] { return skips(&help); }, 10000)) << "the help window, shown " << shown + 1;
        help.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listed(&help); }, 10000)) << "the manager kept the hidden window";
    }

    // Managed, and whatever the program asked of the manager meanwhile done.
    Form1* form = mainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(form); }, 10000));
    ASSERT_TRUE(settled(form));
    EXPECT_FALSE(windowStates(form->winId()).count("_NET_WM_STATE_SKIP_TASKBAR")) << "the main window has a button";
}

int main(int argc, char** argv)
{
    // The lists' helper processes are this program run again, before anything of Qt is made.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    ::testing::InitGoogleTest(&argc, argv);
    XServer x;
    const std::string error = x.start(true);
    if (error.empty())
        server = &x;
    else
        std::fprintf(stderr, "skipped: %s\n", error.c_str());

    // What a Wayland session with Xwayland gives the program: the stand-in
    // records what it is given and ends by itself.
    char folder[] = "/tmp/kestrune-desktop-env-XXXXXX";
    environmentFile = fs::path(mkdtemp(folder)) / "environment.txt";
    setenv("WAYLAND_DISPLAY", "kestrune-test-no-compositor", 1);
    unsetenv("QT_QPA_PLATFORM");
    setenv("KESTRUNE_STANDIN_ENVIRONMENT", environmentFile.c_str(), 1);
    setenv("KESTRUNE_STANDIN_SECONDS", "3", 1);
    startEnvironment = currentEnvironment();

    // As main() does.
    kestrune::platform::preferX11OnWayland();
    if (!server)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kestrune::platform::restoreStartEnvironment();
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    if (server) {
        // The manager may still be setting up: the first window goes to it
        // before the tests' own do.
        QWidget probe;
        probe.show();
        (void)QTest::qWaitForWindowExposed(&probe, 3000); // a lost probe is no failure
    }
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(environmentFile.parent_path(), ec);
    return result;
}
