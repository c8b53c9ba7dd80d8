// The real program with the game's own places on a mount that never answers
// (the stand-in FUSE daemon of tests/support/stuck_fuse.cpp): the stored game
// folder, a folder of the PATH, VoidSW's addons folder in the game folder,
// and an add-on file (WT.GRP) there. Each is asked at the start, as the
// program looks up what "here" starts and which add-ons the map list shows;
// then the program ends within a second of "Sayonara" and of its main window
// being closed, and what it leaves behind is only its helpers held in the
// kernel's wait, killed.
//
// kestrune runs on the tests' private X server with openbox, in a folder and
// a home of its own, joined to the daemon's mount namespace; it is clicked
// through XTEST.

#include "standin_run.h"
#include "stuck_mount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

#include "x_input.h"

namespace fs = std::filesystem;
using namespace kestrune::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Places in the windows, in pixels from the window's corner (frame included).
constexpr int kOkX = 3 + 160 + 44, kOkY = 3 + 192 + 12; // the splash's "Ok"
constexpr int kExitTabX = 19 + 350, kExitTabY = 35 + 15;
constexpr int kSayonaraX = 19 + 200 + 36, kSayonaraY = 35 + 114 + 12;
constexpr int kSplashW = 416, kSplashH = 219, kMainW = 435, kMainH = 223;

enum class Place { StoredFolder, PathFolder, AddonsFolder, AddonFile };
enum class Ending { Sayonara, CloseWindow };

const char* nameOf(Place p)
{
    switch (p) {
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
const char* nameOf(Ending e) { return e == Ending::Sayonara ? "Sayonara" : "TheMainWindowClosed"; }

void PrintTo(Place p, std::ostream* os) { *os << nameOf(p); }
void PrintTo(Ending e, std::ostream* os) { *os << nameOf(e); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A process's state letter and its parent, from /proc; state 0 when it is gone.
struct ProcessState {
    char state = 0;
    pid_t parent = 0;
};
ProcessState stateOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    ProcessState s;
    if (close == std::string::npos || close + 4 > text.size())
        return s;
    s.state = text[close + 2];
    s.parent = static_cast<pid_t>(std::atoi(text.c_str() + close + 4));
    return s;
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

// The program's windows, through the X server.
class Desk {
public:
    explicit Desk(pid_t program) : program_(program), d_(XOpenDisplay(nullptr)) { }
    ~Desk()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    bool open() const { return d_ != nullptr; }

    // The program's managed, viewable window of this size.
    Window window(int width, int height, std::chrono::milliseconds limit = 20s)
    {
        const Window root = DefaultRootWindow(d_);
        const Atom clients = XInternAtom(d_, "_NET_CLIENT_LIST", False);
        const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", False);
        for (const auto until = Clock::now() + limit; Clock::now() < until; sleepMs(20)) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, root, clients, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data)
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

    void click(Window w, int x, int y) { clickAt(d_, w, x, y); }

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
};

class StuckGamePlace : public ::testing::TestWithParam<std::tuple<Place, Ending>> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_SKIP() << "skipped: no X server with openbox";
        root_ = makeTempDir("kestrune-stuck-game");
        home_ = root_ / "home";
        run_ = root_ / "run";
        game_ = root_ / "game";
        for (const fs::path& p : {home_, run_, game_})
            fs::create_directories(p);
        // Where the mount goes, and what the game folder holds beside it.
        fs::path mountPoint = root_ / "mnt";
        fs::path stored = game_;
        switch (std::get<0>(GetParam())) {
        case Place::StoredFolder:
            stored = mountPoint;
            break;
        case Place::PathFolder:
            path_ = mountPoint.string() + ":";
            break;
        case Place::AddonsFolder:
            fs::copy_file(KESTRUNE_STANDIN, game_ / "voidsw");
            mountPoint = game_ / "addons";
            break;
        case Place::AddonFile:
            fs::copy_file(KESTRUNE_STANDIN, game_ / "voidsw");
            mountPoint = game_ / "WT.GRP";
            break;
        }
        if (std::get<0>(GetParam()) == Place::AddonFile)
            std::ofstream(mountPoint.string(), std::ios::binary) << "";
        else
            fs::create_directories(mountPoint);
        std::ofstream(run_ / "Kestrune.cfg", std::ios::binary) << "\"" << stored.string() << "/\"\r\n";
        mount_ = std::make_unique<StuckMount>(KESTRUNE_STUCK_FUSE, mountPoint, root_ / "fuse.log");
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
        env.push_back("PATH=" + path_ + (path ? path : "/usr/bin:/bin"));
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

    fs::path root_, home_, run_, game_;
    std::string path_; // put before the PATH
    std::unique_ptr<StuckMount> mount_;
    pid_t program_ = 0;
};

} // namespace

TEST_P(StuckGamePlace, KestruneEndsWithinASecondLeavingOnlyItsHeldHelpers)
{
    const auto [place, ending] = GetParam();
    start();
    Desk desk(program_);
    ASSERT_TRUE(desk.open());
    const Window splash = desk.window(kSplashW, kSplashH);
    ASSERT_NE(splash, 0u) << "no splash window";
    ASSERT_TRUE(mount_->waitUntilHeld(10s)) << "the program never asked the mount, " << nameOf(place);
    sleepMs(900); // the drawing takes half a second, then "Ok" shows
    desk.click(splash, kOkX, kOkY);
    const Window main = desk.window(kMainW, kMainH);
    ASSERT_NE(main, 0u) << "\"Ok\" brought up no main window";
    sleepMs(300);

    const std::vector<pid_t> children = childrenOf(program_);
    if (ending == Ending::Sayonara) {
        desk.click(main, kExitTabX, kExitTabY);
        sleepMs(300);
        desk.click(main, kSayonaraX, kSayonaraY);
    } else {
        desk.close(main);
    }
    EXPECT_TRUE(ended(1s)) << "kestrune was still there a second after " << nameOf(ending) << ", "
                           << nameOf(place) << " on the mount holding it";
    // What is left is a helper held by the mount, killed: in the kernel's wait.
    for (const pid_t child : children) {
        const ProcessState s = stateOf(child);
        EXPECT_TRUE(s.state == 0 || s.state == 'D' || s.state == 'Z')
            << "a child of kestrune (" << child << ") is still running, in state " << s.state;
    }
}

INSTANTIATE_TEST_SUITE_P(AMountThatNeverAnswers, StuckGamePlace,
                         ::testing::Combine(::testing::Values(Place::StoredFolder, Place::PathFolder,
                                                              Place::AddonsFolder, Place::AddonFile),
                                            ::testing::Values(Ending::Sayonara, Ending::CloseWindow)),
                         [](const ::testing::TestParamInfo<std::tuple<Place, Ending>>& info) {
                             return std::string(nameOf(std::get<0>(info.param))) + "_"
                                 + nameOf(std::get<1>(info.param));
                         });
