// The real program beside a mount that never answers (the stand-in FUSE
// daemon of tests/support/stuck_fuse.cpp, whose requests stay in the daemon's
// hands, so whoever asks waits in the kernel, beyond SIGKILL): with the mount
// among the drives, with a folder on it opened in the Setup page's folder
// list, with a Steam library on it while the first start searches, and with
// the game's own places on it, each asked at the start as the program looks
// up what "here" starts and which add-ons the map list shows: the stored game
// folder, a folder of the PATH, VoidSW's addons folder in the game folder and
// an add-on file (WT.GRP) there. In each, the program ends within a second of
// "Sayonara", of its main window being closed, and of SIGTERM: nothing of it
// waits on the mount but helper processes, which it leaves behind, killed and
// in the kernel's wait.
//
// kestrune runs on the tests' private X server with openbox, in a folder and
// a home of its own, joined to the daemon's mount namespace; it is clicked
// and typed at through XTEST. Each step waits for what the screen shows of
// the one before: the splash's "Ok" drawn, a tab turned, a list shown, a
// popup opened and closed, a folder opened.

#include "standin_run.h"
#include "stuck_mount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "x_input.h"

namespace fs = std::filesystem;
using namespace kestrune::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Places in the windows, in pixels from the window's corner (frame
// included): the tab control's pages start at 19, 35; its four tabs are 100
// pixels wide and 30 high.
struct Spot {
    int x, y;
};
struct Area {
    int x, y, width, height;
};
constexpr Spot kOk {3 + 160 + 44, 3 + 192 + 12}; // the splash's "Ok"
constexpr Area kOkArea {3 + 160 + 2, 3 + 192 + 2, 89 - 4, 25 - 4}; // inside its border
constexpr Spot kSetupTab {19 + 250, 35 + 15};
constexpr Area kSetupTabArea {19 + 200 + 4, 35 + 4, 100 - 8, 30 - 8};
constexpr Spot kExitTab {19 + 350, 35 + 15};
constexpr Area kExitTabArea {19 + 300 + 4, 35 + 4, 100 - 8, 30 - 8};
constexpr Spot kMakeChanges {19 + 8 + 44, 35 + 146 + 12}; // Command8
constexpr Spot kDrive1 {19 + 8 + 44, 35 + 74 + 10}; // the drive list
constexpr Area kBelowDrive1 {19 + 8 + 1, 35 + 96 + 1, 89 - 2, 24}; // where its list drops down, above Command5
constexpr Area kDir1Area {19 + 104, 35 + 42, 153, 92};
constexpr Spot kDir1FirstRow {19 + 104 + 40, 35 + 42 + 8};
constexpr Area kDir1FirstRowArea {19 + 104 + 2, 35 + 42 + 2, 130, 14}; // selected and with the focus once clicked
constexpr Area kTestPathArea {19 + 176, 35 + 138, 222, 13}; // the folder Dir1 has opened
constexpr Spot kSayonara {19 + 200 + 36, 35 + 114 + 12}; // Command2 of the Exit page
constexpr int kSplashW = 416, kSplashH = 219, kMainW = 435, kMainH = 223;

// Letters typed into a list less than this apart make one name to look for
// (QApplication's keyboard input interval, as the platform leaves it): a new
// name waits until the last letter is older.
constexpr auto kSearchInterval = 400ms;

enum class Place { Drives, FolderOnIt, SteamLibraryOnIt, StoredFolder, PathFolder, AddonsFolder, AddonFile };
enum class Ending { Sayonara, CloseWindow, Sigterm };

const char* nameOf(Place p)
{
    switch (p) {
    case Place::Drives:
        return "AmongTheDrives";
    case Place::FolderOnIt:
        return "AFolderOnItOpened";
    case Place::SteamLibraryOnIt:
        return "ASteamLibraryOnItSearched";
    case Place::StoredFolder:
        return "TheStoredGameFolder";
    case Place::PathFolder:
        return "AFolderOfThePath";
    case Place::AddonsFolder:
        return "VoidSWsAddonsFolder";
    case Place::AddonFile:
        return "AnAddonFile";
    }
    return "";
}
const char* nameOf(Ending e)
{
    switch (e) {
    case Ending::Sayonara:
        return "Sayonara";
    case Ending::CloseWindow:
        return "TheMainWindowClosed";
    case Ending::Sigterm:
        return "Sigterm";
    }
    return "";
}

void PrintTo(Place p, std::ostream* os) { *os << nameOf(p); }
void PrintTo(Ending e, std::ostream* os) { *os << nameOf(e); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A process's state letter and its parent, from /proc; state 0 when it is gone.
struct ProcessState {
    char state = 0;
    pid_t parent = 0;
};
// A small file of /proc as the kernel gives it: a process that ends
// meanwhile is a failed read (which a stream would throw out of the test),
// so nothing.
std::string procText(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[1024];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.assign(buffer, static_cast<std::size_t>(got));
        ::close(fd);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

ProcessState stateOf(pid_t pid)
{
    const std::string text = procText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = text.rfind(')');
    ProcessState s;
    if (close == std::string::npos || close + 4 > text.size())
        return s;
    s.state = text[close + 2];
    s.parent = static_cast<pid_t>(std::atoi(text.c_str() + close + 4));
    return s;
}

// Each thread of a process: its name, its state and where in the kernel it waits.
std::string threadsOf(pid_t pid)
{
    std::string text;
    std::error_code ec;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const fs::directory_entry& entry : fs::directory_iterator(tasks, ec)) {
        const std::string task = entry.path().string();
        const std::string stat = procText(task + "/stat");
        const std::size_t close = stat.rfind(')');
        text += "  " + procText(task + "/comm") + ": " + (close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?")
            + ", waiting in " + procText(task + "/wchan") + "\n";
    }
    return text;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (stateOf(pid).parent == parent)
            found.push_back(pid);
    }
    return found;
}

// What an area of a window shows on the screen, pixel by pixel; empty when
// it could not be read.
struct Picture {
    std::vector<unsigned long> pixels;
    bool operator==(const Picture&) const = default;
    // The share of its pixels that are not black, from 0 to 1.
    double lit() const
    {
        if (pixels.empty())
            return 0;
        return static_cast<double>(
                   std::count_if(pixels.begin(), pixels.end(), [](unsigned long p) { return (p & 0xffffff) != 0; }))
            / static_cast<double>(pixels.size());
    }
    // More than one colour: something is drawn in it.
    bool drawn() const
    {
        return std::adjacent_find(pixels.begin(), pixels.end(), std::not_equal_to<>()) != pixels.end();
    }
};

int ignoreErrors(Display*, XErrorEvent*) { return 0; } // a window that went while it was asked about

// The program's windows and the user's hand, through the X server.
class Desk {
public:
    explicit Desk(pid_t program) : program_(program), d_(XOpenDisplay(nullptr))
    {
        if (d_) {
            root_ = DefaultRootWindow(d_);
            XSetErrorHandler(ignoreErrors);
        }
    }
    ~Desk()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    bool open() const { return d_ != nullptr; }

    // The program's managed window of this size, once it is viewable.
    Window window(int width, int height, std::chrono::milliseconds limit = 20s)
    {
        const Atom clients = XInternAtom(d_, "_NET_CLIENT_LIST", False);
        const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", False);
        for (const auto until = Clock::now() + limit; Clock::now() < until; sleepMs(20)) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, root_, clients, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data)
                    != Success
                || !data)
                continue;
            std::vector<Window> list(reinterpret_cast<Window*>(data), reinterpret_cast<Window*>(data) + count);
            XFree(data);
            for (Window w : list) {
                unsigned char* pid = nullptr;
                if (XGetWindowProperty(d_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &pid)
                        != Success
                    || !pid)
                    continue;
                const bool ours = count == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(pid)) == program_;
                XFree(pid);
                XWindowAttributes a;
                if (ours && XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable && a.width == width
                    && a.height == height)
                    return w;
            }
        }
        return 0;
    }

    // What area of w shows now, read off the screen: with whatever lies on
    // top of it there, such as a list dropped down.
    Picture picture(Window w, Area a)
    {
        Picture picture;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(d_, w, root_, a.x, a.y, &x, &y, &child))
            return picture;
        XImage* image = XGetImage(d_, root_, x, y, a.width, a.height, AllPlanes, ZPixmap);
        if (!image)
            return picture;
        picture.pixels.reserve(static_cast<std::size_t>(a.width) * a.height);
        for (int j = 0; j < a.height; ++j)
            for (int i = 0; i < a.width; ++i)
                picture.pixels.push_back(XGetPixel(image, i, j));
        XDestroyImage(image);
        return picture;
    }

    // Waits until area of w shows what shows says it should, at most limit.
    template <typename Shows> bool waitFor(Window w, Area a, Shows shows, std::chrono::milliseconds limit = 10s)
    {
        for (const auto until = Clock::now() + limit;; sleepMs(10)) {
            if (shows(picture(w, a)))
                return true;
            if (Clock::now() >= until)
                return false;
        }
    }
    bool waitForChange(Window w, Area a, const Picture& before)
    {
        return waitFor(w, a, [&](const Picture& now) { return !now.pixels.empty() && now != before; });
    }

    void click(Window w, Spot s) { kestrune::testing::clickAt(d_, w, s.x, s.y); }

    void key(KeySym sym) { kestrune::testing::pressKey(d_, sym); }

    // Types a name in lower case (the lists' search ignores case), as a name
    // of its own: once the letters typed before are too old to add to it.
    void type(const std::string& text)
    {
        while (Clock::now() - lastLetter_ <= kSearchInterval + 50ms)
            sleepMs(10);
        for (char c : text)
            key(kestrune::testing::keyOf(c));
        lastLetter_ = Clock::now();
    }

    // What the window manager sends when the user closes a window.
    void close(Window w)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, w, False, NoEventMask, &e);
        XFlush(d_);
    }

private:
    pid_t program_;
    Display* d_;
    Window root_ = 0;
    Clock::time_point lastLetter_ {};
};

class StuckMountProgram : public ::testing::TestWithParam<std::tuple<Place, Ending>> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_SKIP() << "skipped: no X server with openbox";
        root_ = makeTempDir("kestrune-stuck");
        mountPoint_ = root_ / "mnt";
        home_ = root_ / "home";
        run_ = root_ / "run";
        const fs::path game = root_ / "game";
        for (const fs::path& p : {home_, run_, game})
            fs::create_directories(p);
        // Where the mount goes, and what the game folder holds beside it.
        fs::path stored = game;
        switch (std::get<0>(GetParam())) {
        case Place::SteamLibraryOnIt: // no folder stored: the first start searches, the library first
            stored.clear();
            fs::create_directories(home_ / ".local/share/Steam/steamapps");
            std::ofstream(home_ / ".local/share/Steam/steamapps/libraryfolders.vdf")
                << "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" << mountPoint_.string() << "\"\n\t}\n}\n";
            break;
        case Place::StoredFolder:
            stored = mountPoint_;
            break;
        case Place::PathFolder:
            pathBefore_ = mountPoint_.string() + ":";
            break;
        case Place::AddonsFolder: // VoidSW's add-ons are those of the GOG copy it finds
            fs::copy_file(KESTRUNE_STANDIN, game / "voidsw");
            mountPoint_ = home_ / "GOG Games" / "Shadow Warrior Classic Redux" / "game" / "addons";
            break;
        case Place::AddonFile: // Raze's are the game folder's files
            fs::copy_file(KESTRUNE_STANDIN, game / "raze");
            mountPoint_ = game / "WT.GRP";
            break;
        default:
            break;
        }
        if (std::get<0>(GetParam()) == Place::AddonFile)
            std::ofstream(mountPoint_, std::ios::binary) << "";
        else
            fs::create_directories(mountPoint_);
        if (!stored.empty())
            std::ofstream(run_ / "Kestrune.cfg", std::ios::binary) << "\"" << stored.string() << "/\"\r\n";
        mount_ = std::make_unique<StuckMount>(KESTRUNE_STUCK_FUSE, mountPoint_, root_ / "fuse.log");
        if (!mount_->skip().empty())
            GTEST_SKIP() << mount_->skip();
        ASSERT_EQ(mount_->error(), "");
    }

    void TearDown() override
    {
        if (program_ > 0) {
            ::kill(program_, SIGKILL);
            if (mount_)
                mount_->end(); // else a thread of it that waits on the mount would hold it
            ::waitpid(program_, nullptr, 0);
        }
        mount_.reset(); // ends the daemon: the helpers left behind are released
        if (!root_.empty()) {
            std::error_code ec;
            fs::remove_all(root_, ec);
        }
    }

    // Starts kestrune in run_ with home_, in the mount's namespace.
    void start()
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0 && entry.rfind("WAYLAND_", 0) != 0
                && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("KESTRUNE_", 0) != 0
                && entry.rfind("PATH=", 0) != 0)
                env.push_back(entry);
        }
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + pathBefore_ + (path ? path : "/usr/bin:/bin"));
        env.push_back("HOME=" + home_.string());
        env.push_back("QT_QPA_PLATFORM=xcb");
        // Without a session bus, Qt's D-Bus library starts dbus-launch
        // through the PATH, and its process waits for that to end: not
        // Kestrune's own look at the PATH. A desktop has a bus; here none
        // answers at once.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root_ / "no-bus").string());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = KESTRUNE_PROGRAM;
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const std::string folder = run_.string();
        const std::string output = (root_ / "kestrune.log").string();
        // Started by the file opened here, wherever the namespace joined looks for paths.
        const int file = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0) << program << ": " << std::strerror(errno);
        // Between fork and exec only system calls: this program has threads.
        program_ = ::fork();
        if (program_ == 0) {
            if (!mount_->join() || ::chdir(folder.c_str()) != 0)
                ::_exit(126);
            const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::fexecve(file, argv, envp.data());
            ::_exit(127);
        }
        ::close(file);
        ASSERT_GE(program_, 0);
    }

    // Waits until the program has ended, at most limit; true when it has.
    bool ended(std::chrono::milliseconds limit)
    {
        for (const auto until = Clock::now() + limit;;) {
            int status = 0;
            if (::waitpid(program_, &status, WNOHANG) == program_) {
                program_ = 0;
                return true;
            }
            if (Clock::now() >= until)
                return false;
            sleepMs(5);
        }
    }

    fs::path root_, mountPoint_, home_, run_;
    std::string pathBefore_; // put before the PATH
    std::unique_ptr<StuckMount> mount_;
    pid_t program_ = 0;
};

} // namespace

TEST_P(StuckMountProgram, EndsWithinASecond)
{
    const auto [place, ending] = GetParam();
    start();
    Desk desk(program_);
    ASSERT_TRUE(desk.open());
    const Window splash = desk.window(kSplashW, kSplashH);
    ASSERT_NE(splash, 0u) << "no splash window";
    // The drawing takes half a second; then "Ok" shows, grey on the black.
    ASSERT_TRUE(desk.waitFor(splash, kOkArea, [](const Picture& p) { return p.lit() > 0.5; }))
        << "the splash never showed \"Ok\"";
    desk.click(splash, kOk);
    const Window main = desk.window(kMainW, kMainH);
    ASSERT_NE(main, 0u) << "\"Ok\" brought up no main window";
    ASSERT_TRUE(desk.waitFor(main, kSetupTabArea, [](const Picture& p) { return p.drawn(); }))
        << "the main window's tabs were never drawn";

    // The Setup page, its lists shown by "Make changes".
    const auto makeChanges = [&] {
        const Picture tab = desk.picture(main, kSetupTabArea);
        desk.click(main, kSetupTab);
        ASSERT_TRUE(desk.waitForChange(main, kSetupTabArea, tab)) << "the Setup tab never turned";
        const Picture lists = desk.picture(main, kDir1Area);
        desk.click(main, kMakeChanges);
        ASSERT_TRUE(desk.waitForChange(main, kDir1Area, lists)) << "\"Make changes\" showed no folder list";
    };
    switch (place) {
    case Place::Drives: {
        // The drive list shown and opened, the mount in it; nothing asks it.
        ASSERT_NO_FATAL_FAILURE(makeChanges());
        const Picture below = desk.picture(main, kBelowDrive1);
        desk.click(main, kDrive1);
        ASSERT_TRUE(desk.waitForChange(main, kBelowDrive1, below)) << "the drive list never dropped down";
        desk.key(XK_Escape);
        ASSERT_TRUE(desk.waitFor(main, kBelowDrive1, [&](const Picture& p) { return p == below; }))
            << "the drive list stayed down after Escape";
        EXPECT_EQ(mount_->held(), 0) << "something asked the mount though nobody chose it";
        break;
    }
    case Place::FolderOnIt: {
        // Dir1, from the root, one folder a time: the name typed, then Return;
        // each but the last, on the mount, opened before the next.
        ASSERT_NO_FATAL_FAILURE(makeChanges());
        // The click goes through the window manager, which lets it on after
        // keys typed since: they wait until it has reached the list.
        const Picture row = desk.picture(main, kDir1FirstRowArea);
        desk.click(main, kDir1FirstRow);
        ASSERT_TRUE(desk.waitForChange(main, kDir1FirstRowArea, row)) << "the folder list never took the click";
        const fs::path folders = mountPoint_.relative_path();
        for (auto part = folders.begin(); part != folders.end(); ++part) {
            const Picture opened = desk.picture(main, kTestPathArea);
            desk.type(part->string());
            desk.key(XK_Return);
            if (std::next(part) != folders.end()) {
                ASSERT_TRUE(desk.waitForChange(main, kTestPathArea, opened))
                    << "the folder list never opened " << part->string();
            }
        }
        ASSERT_TRUE(mount_->waitUntilHeld(10s)) << "opening the folder on the mount never asked it";
        break;
    }
    default:
        // The places asked at the start (the Steam library by the search).
        ASSERT_TRUE(mount_->waitUntilHeld(10s)) << "the program never asked the mount, " << nameOf(place);
        break;
    }

    const std::vector<pid_t> children = childrenOf(program_);
    switch (ending) {
    case Ending::Sayonara: {
        const Picture tab = desk.picture(main, kExitTabArea);
        desk.click(main, kExitTab);
        ASSERT_TRUE(desk.waitForChange(main, kExitTabArea, tab)) << "the Exit tab never turned";
        desk.click(main, kSayonara);
        break;
    }
    case Ending::CloseWindow:
        desk.close(main);
        break;
    case Ending::Sigterm:
        ::kill(program_, SIGTERM);
        break;
    }
    const auto asked = Clock::now();
    if (!ended(1s)) {
        // Its threads then, whether it ends at all, and what it said: the
        // failure tells a slow end from none, and what held it.
        const std::string threads = threadsOf(program_);
        const bool late = ended(10s);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        std::ifstream said(root_ / "kestrune.log", std::ios::binary);
        ADD_FAILURE() << "kestrune was still there a second after " << nameOf(ending) << ", the mount "
                      << nameOf(place) << " holding it; "
                      << (late ? "it ended after " + std::to_string(ms) + " ms" : std::string("it never ended"))
                      << "; its threads a second after:\n"
                      << threads << "it wrote:\n"
                      << std::string(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
    }
    // What is left is a helper held by the mount, killed: in the kernel's
    // wait. One that was still on its way there when the program ended
    // settles in a moment, gone or held.
    for (const pid_t child : children) {
        char state = 0;
        for (const auto until = Clock::now() + 5s;; sleepMs(10)) {
            state = stateOf(child).state;
            if (state == 0 || state == 'D' || state == 'Z' || Clock::now() >= until)
                break;
        }
        EXPECT_TRUE(state == 0 || state == 'D' || state == 'Z')
            << "a child of kestrune (" << child << ") is still running, in state " << state;
    }
}

INSTANTIATE_TEST_SUITE_P(AMountThatNeverAnswers, StuckMountProgram,
                         ::testing::Combine(::testing::Values(Place::Drives, Place::FolderOnIt,
                                                              Place::SteamLibraryOnIt, Place::StoredFolder,
                                                              Place::PathFolder, Place::AddonsFolder,
                                                              Place::AddonFile),
                                            ::testing::Values(Ending::Sayonara, Ending::CloseWindow, Ending::Sigterm)),
                         [](const ::testing::TestParamInfo<std::tuple<Place, Ending>>& info) {
                             return std::string(nameOf(std::get<0>(info.param))) + "_"
                                 + nameOf(std::get<1>(info.param));
                         });
