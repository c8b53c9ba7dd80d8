// The Windows program as a person runs it: kestrune.exe under wine, a process
// of its own in a wine prefix of this test, on a private X server with
// openbox, driven from outside with clicks through XTest. The splash's "Ok",
// "here" on the Run page, then "Sayonara": the game (the Win32 stand-in as
// sw.exe, in a folder with blanks and letters outside ASCII) gets the exact
// command line and its folder, comes up maximized and in front, and stays
// when Kestrune has gone. And kestrune.exe --help and --version from a
// console.

#include <gtest/gtest.h> // before the X11 headers, whose macros None and Bool it would meet

#include "dos_support.h"
#include "xserver.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace kestrune::testing;
using namespace std::chrono_literals;

namespace {

const fs::path kCross = KESTRUNE_WIN64_DIR;

// Starts argv[0] (a full path) in folder, its output to the file output
// (nothing when empty) and its errors to the file error (when empty, where
// its output goes); no shell. Returns its pid, or 0.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& folder, const fs::path& output = {},
            const fs::path& error = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string out = output.empty() ? std::string("/dev/null") : output.string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child to end; its wait status, or -1 when it did not end in time.
int waitEnd(pid_t pid, std::chrono::milliseconds timeout)
{
    int status = -1;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout))
        return -1;
    return status;
}

// The Windows processes of the prefix, as its wineserver knows them.
std::string windowsProcesses(const std::string& wine, const fs::path& dir)
{
    const fs::path list = dir / "processes.txt";
    const pid_t pid = spawn({wine, "winedbg", "--command", "info proc"}, dir, list);
    if (pid == 0 || waitEnd(pid, 30s) == -1)
        return "(winedbg did not answer)";
    return readFile(list);
}

std::string windowName(Display* d, Window w)
{
    char* name = nullptr;
    std::string text;
    if (XFetchName(d, w, &name) && name) {
        text = name;
        XFree(name);
    }
    return text;
}

bool hasState(Display* d, Window w, const char* state)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    const Atom wanted = XInternAtom(d, state, False);
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type, &format, &count,
                           &after, &data)
            == Success
        && data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, wanted) != atoms + count;
        XFree(data);
    }
    return found;
}

// Where the window's top left corner is on the screen.
std::pair<int, int> origin(Display* d, Window w)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y};
}

// A left click at (x, y) of the window, as the mouse makes it.
void click(Display* d, Window w, int x, int y)
{
    const auto [left, top] = origin(d, w);
    XTestFakeMotionEvent(d, -1, left + x, top + y, 0);
    XSync(d, False);
    // A hand's pause between moving and pressing; nothing is decided by it:
    // whoever calls this waits for what the click shows.
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
}

// The middle of the pixels of the window in that colour (0xRRGGBB), if there
// are enough of them to be something a person sees.
std::optional<std::pair<int, int>> findColour(Display* d, Window w, unsigned long colour)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    int count = 0, left = a.width, right = -1, top = a.height, bottom = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if ((XGetPixel(image, x, y) & 0xFFFFFF) == colour) {
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    XDestroyImage(image);
    if (count < 20)
        return std::nullopt;
    return std::make_pair((left + right) / 2, (top + bottom) / 2);
}

class WindowsProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kCross / "kestrune.exe") || !fs::exists(kCross / "tests/win/standin_win.exe")
            || !fs::exists(kCross / "tests/win/console_parent.exe"))
            GTEST_SKIP() << "skipped: the whole Windows program is built and tested once its static Qt is there: "
                            "run make windows";
        wine_ = onPath("wine");
        if (wine_.empty() || onPath("wineserver").empty())
            GTEST_SKIP() << "skipped: wine is not installed (tools/setup.sh installs it)";
        const std::string problem = server_.start(true, 1280, 1024);
        if (!problem.empty() && server_.missingProgram())
            GTEST_SKIP() << "skipped: " << problem;
        ASSERT_EQ(problem, "");
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        // Wine's windows come and go while they are looked at: such an error
        // only means the window has gone.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor)) << "Xvfb without XTest";

        dir_ = makeTempDir("kestrune-program");
        // The prefix and the wineserver's socket folder are this test's own.
        fs::create_directories(dir_ / "tmp");
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        setenv("WINEPREFIX", (dir_ / "prefix").c_str(), 1);
        setenv("WINEARCH", "win64", 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe=d", 1);
        // Qt's messages to stderr, where the test reads them, rather than to
        // the debugger. Wine hands no QT_ variable to a Windows program, but
        // WINEQT_X as QT_X.
        setenv("WINEQT_FORCE_STDERR_LOGGING", "1", 1);
        // Wine turns Windows file names into Unix ones through the locale.
        setenv("LC_ALL", "C.UTF-8", 1);
        wineStarted_ = true;

        game_ = dir_ / "Shadow Warrior \xC3\xBC \xE5\xBD\xB1";
        fs::create_directories(game_);
        fs::copy_file(kCross / "tests/win/standin_win.exe", game_ / "sw.exe");
        run_ = dir_ / "run";
        fs::create_directories(run_);
        writeFile(run_ / "Kestrune.cfg", "\"" + asWindowsPath(game_) + "\\\"\r\n");
        record_ = dir_ / "record.txt";
        setenv("KESTRUNE_STANDIN_RECORD", asWindowsPath(record_).c_str(), 1);
        unsetenv("KESTRUNE_STANDIN_SECONDS");
        unsetenv("KESTRUNE_STANDIN_END");
    }

    void TearDown() override
    {
        std::int64_t pid = kestrune_;
        endProcess(pid);
        if (wineStarted_) {
            for (const char* option : {"-k", "-w"}) // the prefix's own wineserver, then wait until it has gone
                if (const pid_t p = spawn({onPath("wineserver"), option}, dir_))
                    waitEnd(p, 30s);
        }
        if (display_)
            XCloseDisplay(display_);
        server_.stop();
        for (const char* name : {"TMPDIR", "WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES",
                                 "WINEQT_FORCE_STDERR_LOGGING", "KESTRUNE_STANDIN_RECORD"})
            unsetenv(name);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The first viewable window of kestrune.exe.
    Window kestruneWindow()
    {
        Window found = 0;
        waitFor([&] { return (found = windowOf(display_, kestrune_)) != 0; }, 60s);
        return found;
    }

    XServer server_;
    Display* display_ = nullptr;
    std::string wine_;
    bool wineStarted_ = false;
    fs::path dir_, game_, run_, record_;
    pid_t kestrune_ = 0;
};

} // namespace

TEST_F(WindowsProgramProcessTest, SplashOkHereStartsTheGameAndSayonaraEndsKestrune)
{
    kestrune_ = spawn({wine_, (kCross / "kestrune.exe").string()}, run_, dir_ / "kestrune.log");
    ASSERT_GT(kestrune_, 0);

    // The splash (the prefix is made first, which takes a while); "Ok" shows
    // once the name is drawn, and leads to the main window.
    const Window splash = kestruneWindow();
    ASSERT_NE(splash, 0u) << "no window of kestrune.exe: " << readFile(dir_ / "kestrune.log");
    EXPECT_EQ(windowName(display_, splash), "Kestrune");
    Window main = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            main = windowOf(display_, kestrune_);
            if (main == splash) // the middle of "Ok": the splash's frame, then its place
                click(display_, splash, 3 + 160 + 44, 3 + 192 + 12);
            return main != 0 && main != splash;
        },
        30s))
        << "\"Ok\" did not lead to the main window";

    // "here" is the blue word on the Run page.
    std::optional<std::pair<int, int>> here;
    ASSERT_TRUE(waitFor([&] { return (here = findColour(display_, main, 0x0000C0)).has_value(); }, 20s))
        << "no \"here\" on the main window";
    click(display_, main, here->first, here->second);

    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }, 30s)) << "the game did not start";
    EXPECT_EQ(rec.workingFolder, asWindowsPath(game_)) << "the game starts in its own folder";
    EXPECT_EQ(rec.arguments, std::vector<std::string> {"-level1"});
    ASSERT_TRUE(waitFor([&] { return !stateValue(record_, "commandline").empty(); }));
    EXPECT_EQ(stateValue(record_, "commandline"), "\"" + asWindowsPath(game_ / "sw.exe") + "\" -level1");
    EXPECT_EQ(stateValue(record_, "show"), "3") << "SW_SHOWMAXIMIZED";
    EXPECT_TRUE(
        waitFor([&] { return stateValue(record_, "maximized") == "1" && stateValue(record_, "active") == "1"; }, 20s))
        << "maximized=" << stateValue(record_, "maximized") << " active=" << stateValue(record_, "active");
    // And as the X server sees it: the game's window is the active one, maximized.
    Window game = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            game = activeWindow(display_);
            return game && windowName(display_, game) == "Shadow Warrior (Kestrune demo stand-in)"
                && hasState(display_, game, "_NET_WM_STATE_MAXIMIZED_VERT")
                && hasState(display_, game, "_NET_WM_STATE_MAXIMIZED_HORZ");
        },
        20s))
        << "active: " << (game ? windowName(display_, game) : "none");

    // Back to Kestrune, which the maximized game covers, as a person brings it
    // to the front; then "Exit" (the last of the four tabs) and "Sayonara" on it.
    // Each click waits for what shows the one before has taken effect: the
    // blue "here" back on screen once Kestrune is in front, gone once another
    // page than the Run page is shown.
    XRaiseWindow(display_, main);
    XSync(display_, False);
    ASSERT_TRUE(waitFor([&] { return findColour(display_, main, 0x0000C0).has_value(); }, 20s))
        << "Kestrune did not come back to the front";
    click(display_, main, 3 + 16 + 350, 3 + 32 + 15);
    ASSERT_TRUE(waitFor([&] { return !findColour(display_, main, 0x0000C0).has_value(); }, 20s))
        << "the click on \"Exit\" did not leave the Run page";
    click(display_, main, 3 + 16 + 236, 3 + 32 + 126);
    const int status = waitEnd(kestrune_, 30s);
    ASSERT_NE(status, -1) << "\"Sayonara\" did not end kestrune.exe";
    const pid_t ended = std::exchange(kestrune_, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(windowOf(display_, ended), 0u) << "a window of kestrune.exe is left";

    // No process of Kestrune is left in the prefix; the game goes on.
    const std::string processes = windowsProcesses(wine_, dir_);
    EXPECT_EQ(processes.find("'kestrune.exe'"), std::string::npos) << processes;
    EXPECT_NE(processes.find("'sw.exe'"), std::string::npos) << processes;

    // Qt sets the DPI awareness at its start and finds the manifest's in
    // place: it says nothing about it. What it says under wine 8 is about
    // wine, with a manifest or without one: wine knows no per-monitor
    // awareness v2 (SetProcessDpiAwarenessContext refuses it as an invalid
    // parameter) and has no EnableNonClientDpiScaling.
    std::istringstream log(readFile(dir_ / "kestrune.log"));
    for (std::string line; std::getline(log, line);) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("dpi") != std::string::npos) {
            EXPECT_TRUE(line.find("(Invalid parameter.)") != std::string::npos
                        || line.find("(Call not implemented.)") != std::string::npos)
                << line;
        }
    }
}

// kestrune.exe is a window program: started from a console it is given no
// standard output, and prints --help and --version on the console it was
// started from. console_parent.exe starts it as a console's prompt does and
// shows what came on its console; that console is wine's own (conhost, with
// its window on the test's X server), so this runs without a terminal. A
// plain "wine kestrune.exe" is the other case: wine hands a program started
// from Unix the Unix process's output as its standard output (here a file),
// as a console's "kestrune.exe --help > help.txt" does, and the text goes
// there, lines ending in CR LF.
TEST_F(WindowsProgramProcessTest, HelpAndVersionPrintOnTheConsoleItWasStartedFrom)
{
    const std::string kestrune = (kCross / "kestrune.exe").string();
    const std::string parent = (kCross / "tests/win/console_parent.exe").string();
    struct Run {
        int status = -1;
        std::string out, err;
    };
    const auto run = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), wine_);
        Run result;
        // The first one makes the wine prefix, which takes a while.
        if (const pid_t pid = spawn(argv, run_, dir_ / "out.txt", dir_ / "err.txt")) {
            const int status = waitEnd(pid, 120s);
            result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        result.out = readFile(dir_ / "out.txt");
        result.err = readFile(dir_ / "err.txt");
        return result;
    };
    const auto startsWith = [](const std::string& text, std::string_view start) { return text.rfind(start, 0) == 0; };
    const auto endsWith = [](const std::string& text, std::string_view end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };

    // The help lists its options and nothing of Linux (-platform xcb, wayland).
    Run help = run({parent, kestrune, "--help"});
    EXPECT_EQ(help.status, 0) << help.out << help.err;
    EXPECT_TRUE(
        startsWith(help.out, "Usage: kestrune [--play | --help | --version]\n\nKestrune starts the game Shadow Warrior."))
        << help.out;
    EXPECT_TRUE(endsWith(help.out,
                         "  -h, --help     print this help and exit\n"
                         "      --version  print the version and exit\n"))
        << help.out;

    Run version = run({parent, kestrune, "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "kestrune " KESTRUNE_VERSION "\n");

    // Sent to a file, the text stays there.
    Run redirected = run({kestrune, "--help"});
    EXPECT_EQ(redirected.status, 0) << redirected.err;
    EXPECT_TRUE(startsWith(redirected.out, "Usage: kestrune [--play | --help | --version]\r\n\r\nKestrune starts"))
        << redirected.out;
    EXPECT_TRUE(endsWith(redirected.out, "print the version and exit\r\n")) << redirected.out;

    // The manifest's UTF-8 code page: the C runtime's arguments keep letters
    // that no ANSI code page of wine's English set-up has.
    Run refused = run({kestrune, "\xE5\xBD\xB1\xC3\xBC"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("kestrune: unexpected argument \"\xE5\xBD\xB1\xC3\xBC\"\r\n"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
}
