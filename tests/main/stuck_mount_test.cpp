// The real program beside a mount that never answers (the stand-in FUSE
// daemon of tests/support/stuck_fuse.cpp, whose requests stay in the daemon's
// hands, so whoever asks waits in the kernel, beyond SIGKILL): with the mount
// among the drives, with a folder on it opened in the Setup page's folder
// list, and with a Steam library on it while the first start searches. In
// each, the program ends within a second of "Sayonara", of its main window
// being closed, and of SIGTERM: nothing of it waits on the mount but helper
// processes, which it leaves behind.
//
// kestrune runs on the tests' private X server with openbox, in a folder and
// a home of its own, joined to the daemon's mount namespace; it is clicked
// and typed at through XTEST.

#include "standin_run.h"
#include "stuck_mount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
constexpr Spot kOk {3 + 160 + 44, 3 + 192 + 12}; // the splash's "Ok"
constexpr Spot kSetupTab {19 + 250, 35 + 15};
constexpr Spot kExitTab {19 + 350, 35 + 15};
constexpr Spot kMakeChanges {19 + 8 + 44, 35 + 146 + 12}; // Command8
constexpr Spot kDrive1 {19 + 8 + 44, 35 + 74 + 10}; // the drive list
constexpr Spot kDir1FirstRow {19 + 104 + 40, 35 + 42 + 8};
constexpr Spot kSayonara {19 + 200 + 36, 35 + 114 + 12}; // Command2 of the Exit page
constexpr int kSplashW = 416, kSplashH = 219, kMainW = 435, kMainH = 223;

enum class Place { Drives, FolderOnIt, SteamLibraryOnIt };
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

// The program's windows and the user's hand, through the X server.
class Desk {
public:
    explicit Desk(pid_t program) : program_(program), d_(XOpenDisplay(nullptr))
    {
        if (d_)
            root_ = DefaultRootWindow(d_);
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

    void click(Window w, Spot s) { kestrune::testing::clickAt(d_, w, s.x, s.y); }

    void key(KeySym sym) { kestrune::testing::pressKey(d_, sym); }

    // Types a name in lower case (the lists' search ignores case).
    void type(const std::string& text)
    {
        for (char c : text) {
            key(kestrune::testing::keyOf(c));
            sleepMs(4);
        }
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
        for (const fs::path& p : {mountPoint_, home_, run_, root_ / "game"})
            fs::create_directories(p);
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
                && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("KESTRUNE_", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("HOME=" + home_.string());
        env.push_back("QT_QPA_PLATFORM=xcb");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = KESTRUNE_PROGRAM;
        const std::string folder = run_.string();
        const std::string output = (root_ / "kestrune.log").string();
        // Between fork and exec only system calls: this program has threads.
        program_ = ::fork();
        ASSERT_GE(program_, 0);
        if (program_ == 0) {
            if (!mount_->join() || ::chdir(folder.c_str()) != 0)
                ::_exit(126);
            const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), envp.data());
            ::_exit(127);
        }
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
    std::unique_ptr<StuckMount> mount_;
    pid_t program_ = 0;
};

} // namespace

TEST_P(StuckMountProgram, EndsWithinASecond)
{
    const auto [place, ending] = GetParam();
    if (place == Place::SteamLibraryOnIt) {
        // No folder stored: the first start searches, the library first.
        fs::create_directories(home_ / ".local/share/Steam/steamapps");
        std::ofstream(home_ / ".local/share/Steam/steamapps/libraryfolders.vdf")
            << "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" << mountPoint_.string() << "\"\n\t}\n}\n";
    } else {
        std::ofstream(run_ / "Kestrune.cfg", std::ios::binary) << "\"" << (root_ / "game").string() << "/\"\r\n";
    }
    start();
    Desk desk(program_);
    ASSERT_TRUE(desk.open());
    const Window splash = desk.window(kSplashW, kSplashH);
    ASSERT_NE(splash, 0u) << "no splash window";
    sleepMs(900); // the drawing takes half a second, then "Ok" shows
    desk.click(splash, kOk);
    const Window main = desk.window(kMainW, kMainH);
    ASSERT_NE(main, 0u) << "\"Ok\" brought up no main window";
    sleepMs(300);

    switch (place) {
    case Place::Drives:
        // The drive list shown and opened, the mount in it; nothing asks it.
        desk.click(main, kSetupTab);
        sleepMs(200);
        desk.click(main, kMakeChanges);
        sleepMs(200);
        desk.click(main, kDrive1);
        sleepMs(300);
        desk.key(XK_Escape);
        sleepMs(300);
        EXPECT_EQ(mount_->held(), 0) << "something asked the mount though nobody chose it";
        break;
    case Place::FolderOnIt: {
        // Dir1, from the root, one folder a time: the name typed, then Return.
        desk.click(main, kSetupTab);
        sleepMs(200);
        desk.click(main, kMakeChanges);
        sleepMs(200);
        desk.click(main, kDir1FirstRow);
        sleepMs(150);
        for (const fs::path& part : mountPoint_.relative_path()) {
            sleepMs(450); // past the list's search interval: a new search
            desk.type(part.string());
            sleepMs(50);
            desk.key(XK_Return);
            sleepMs(400);
        }
        ASSERT_TRUE(mount_->waitUntilHeld(10s)) << "opening the folder on the mount never asked it";
        break;
    }
    case Place::SteamLibraryOnIt:
        ASSERT_TRUE(mount_->waitUntilHeld(10s)) << "the search never asked the library's mount";
        break;
    }

    switch (ending) {
    case Ending::Sayonara:
        desk.click(main, kExitTab);
        sleepMs(300);
        desk.click(main, kSayonara);
        break;
    case Ending::CloseWindow:
        desk.close(main);
        break;
    case Ending::Sigterm:
        ::kill(program_, SIGTERM);
        break;
    }
    EXPECT_TRUE(ended(1s)) << "kestrune was still there a second after " << nameOf(ending) << ", the mount "
                           << nameOf(place) << " holding it";
}

INSTANTIATE_TEST_SUITE_P(AMountThatNeverAnswers, StuckMountProgram,
                         ::testing::Combine(::testing::Values(Place::Drives, Place::FolderOnIt,
                                                              Place::SteamLibraryOnIt),
                                            ::testing::Values(Ending::Sayonara, Ending::CloseWindow, Ending::Sigterm)),
                         [](const ::testing::TestParamInfo<std::tuple<Place, Ending>>& info) {
                             return std::string(nameOf(std::get<0>(info.param))) + "_"
                                 + nameOf(std::get<1>(info.param));
                         });
