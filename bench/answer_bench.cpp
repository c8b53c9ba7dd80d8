// Kestrune as a user meets it, on a private Xvfb with openbox: the real
// program, started anew for each run, driven from outside with the XTEST
// extension (clicks and keys), watched from outside too.
//
// Answering: from the moment a window is mapped the benchmark sends the
// program an X _NET_WM_PING every 2 ms (the window manager's "are you alive"
// message, which Qt answers from its event loop on the window's thread). The
// longest time a ping waited for its answer within a span is the longest time
// the program did not answer then.
//
// Shown: the moment a list's rows are on screen, read back from the X server
// (XGetImage of the list's area, every 2 ms), or the moment a window is
// mapped; a window's first pixels are its first DamageNotify.
//
// Rounds (ROUNDS, 15): the map list, the splash, "Ok" and the viewer start
// the program anew for each, on the three game folders in turns, which goes
// first alternating; "Save changes", the folder list (opened and left), the
// tooltip and the click on "here" repeat in one run of the program on each
// folder; the first start's search starts it anew, in a home with the game
// and an empty one in turns. Each row judges the worst round (the launch
// times their 95th percentile) against its peer's, in the same run: the same
// step on the small folder, or a minimal Qt program doing the same job
// (minimal.cpp: a label that starts the game with posix_spawn, a
// QPlainTextEdit given the whole sw.cfg).
//
// Memory: VmRSS and VmHWM of the program from /proc.
//
//   kestrune_bench_answer --make ROOT BIG_COUNT     makes the folders
//   kestrune_bench_answer KESTRUNE ROOT [ROUNDS] > rows.tsv
// (bench/run.sh makes ROOT in the temporary folder and removes it.)

#include "bench/rows.h"
#include "core/grp_identity.h"
#include "forced_crc.h"
#include "x_input.h"
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#undef Below // X's stacking order, not the rows' target

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "answer: %s\n", why.c_str());
    std::exit(1);
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Places in the windows, in pixels from the window's corner (frame included):
// the tab control's client corner is at 3 + 16, 3 + 32, its tabs 30 high and
// a quarter of its 401 pixels wide each.
struct Spot {
    int x, y;
};
constexpr Spot kOk{3 + 160 + 44, 3 + 192 + 12};      // the splash's "Ok"
constexpr Spot kOptionsTab{19 + 150, 35 + 15};
constexpr Spot kSetupTab{19 + 250, 35 + 15};
constexpr Spot kViewSwCfg{19 + 16 + 36, 35 + 42 + 12}; // Command4
constexpr Spot kMakeChanges{19 + 8 + 44, 35 + 146 + 12}; // Command8
constexpr Spot kSaveChanges{19 + 8 + 44, 35 + 122 + 12}; // Command5
constexpr Spot kDir1FirstRow{19 + 104 + 40, 35 + 42 + 8};
constexpr Spot kFile1FirstRow{19 + 264 + 30, 35 + 42 + 8};
struct Area {
    int x, y, w, h;
};
constexpr Area kMapper{19 + 112 + 4, 35 + 42 + 3, 153 - 8 - 16, 43 - 6}; // inside its frame, left of the scroll bar
constexpr Area kDir1{19 + 104 + 4, 35 + 42 + 3, 153 - 8 - 16, 92 - 6};

struct Ping {
    Clock::time_point sent;
    Clock::time_point answered{};
};

// One run of the program: started in its own folder, its windows watched,
// pinged, clicked and typed at.
class Session {
public:
    // args: the program, then its arguments; env: variables set (a value) or
    // taken away (nullopt) in the child.
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
    Session(Display* display, const std::vector<std::string>& args, const fs::path& folder, const Environment& env = {})
        : d_(display)
    {
        root_ = DefaultRootWindow(d_);
        int damageError = 0;
        if (!XDamageQueryExtension(d_, &damageEvent_, &damageError))
            fail("the X server has no DAMAGE extension");
        protocols_ = XInternAtom(d_, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(d_, "_NET_WM_PING", False);
        pidAtom_ = XInternAtom(d_, "_NET_WM_PID", False);
        XSync(d_, False);
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
        }
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            if (!std::getenv("KESTRUNE_BENCH_VERBOSE"))
                dup2(null, 2);
            for (const auto& [name, value] : env) {
                if (value)
                    setenv(name.c_str(), value->c_str(), 1);
                else
                    unsetenv(name.c_str());
            }
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ < 0)
            fail("fork failed");
    }
    ~Session()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    // The program's mapped top-level window of this size, once there is one.
    Window window(int width, int height, int timeoutMs = 20000)
    {
        Window found = 0;
        pumpUntil([&] {
            for (Window w : windows_) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable && a.width == width
                    && a.height == height)
                    found = w;
            }
            return found != 0;
        }, timeoutMs);
        return found;
    }

    // How many of the program's top-level windows are mapped now.
    int mappedWindows()
    {
        handleEvents();
        int mapped = 0;
        for (Window w : windows_) {
            XWindowAttributes a;
            mapped += XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
        }
        return mapped;
    }

    // The moment w's first pixels reached the X server, once they have (up to timeoutMs).
    Clock::time_point firstPixels(Window w, int timeoutMs = 5000)
    {
        pumpUntil([&] { return painted_.count(w) > 0; }, timeoutMs);
        return painted_.count(w) ? painted_.at(w) : Clock::time_point{};
    }

    // Pings target from now on, every 2 ms.
    void pingFrom(Window target) { target_ = target; }

    // Runs the watch for ms, or until done says yes (checked every 2 ms).
    bool pumpUntil(const std::function<bool()>& done, double ms)
    {
        const Clock::time_point end = Clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000));
        for (;;) {
            handleEvents();
            if (done && done())
                return true;
            const Clock::time_point now = Clock::now();
            if (now >= end)
                return false;
            if (target_ && now >= nextPing_) {
                sendPing(now);
                nextPing_ = now + std::chrono::milliseconds(2);
            }
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, 1);
        }
    }
    void pump(double ms) { pumpUntil({}, ms); }

    // The longest a ping sent in [from, to] waited for its answer (up to now
    // for one not yet answered).
    double longestUnanswered(Clock::time_point from, Clock::time_point to) const
    {
        double longest = 0;
        const Clock::time_point now = Clock::now();
        for (const auto& [seq, p] : pings_)
            if (p.sent >= from && p.sent <= to)
                longest = std::max(longest, msBetween(p.sent, p.answered == Clock::time_point{} ? now : p.answered));
        return longest;
    }

    void click(Window w, Spot s, bool twice = false) { kestrune::testing::clickAt(d_, w, s.x, s.y, twice ? 2 : 1); }

    void key(KeySym sym) { kestrune::testing::pressKey(d_, sym); }

    // Types a name in lower case (the lists' search ignores case).
    void type(const std::string& text)
    {
        for (char c : text) {
            key(kestrune::testing::keyOf(c));
            pump(4);
        }
    }

    // A fingerprint of an area of a window, and how many of its pixels are
    // not the colour of its first pixel.
    struct Look {
        unsigned long hash = 0;
        int marked = 0;
    };
    // Where the link "here" (its colour, rgb(0, 0, 192)) is on window w, if shown.
    std::optional<std::pair<int, int>> findHere(Window w)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d_, w, &a))
            return std::nullopt;
        XImage* image = XGetImage(d_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return std::nullopt;
        std::optional<std::pair<int, int>> at;
        for (int y = 0; y < a.height && !at; ++y)
            for (int x = 0; x < a.width && !at; ++x)
                if ((XGetPixel(image, x, y) & 0xFFFFFF) == 0x0000C0)
                    at = std::make_pair(x + 2, y + 2);
        XDestroyImage(image);
        return at;
    }

    // Rests the pointer on (x, y) of window w, as a person does before a tooltip.
    void moveTo(Window w, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(d_, w, root_, x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(d_, -1, rootX, rootY, CurrentTime);
        XFlush(d_);
    }

    Look look(Window w, Area a)
    {
        Look l;
        XImage* image = XGetImage(d_, w, a.x, a.y, a.w, a.h, AllPlanes, ZPixmap);
        if (!image)
            return l;
        const unsigned long ground = XGetPixel(image, 0, 0);
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                l.hash = l.hash * 1000003u ^ p;
                l.marked += p != ground;
            }
        XDestroyImage(image);
        return l;
    }

    // The window as it is on screen, as a PPM picture (for looking at what was measured).
    void save(Window w, const std::string& file)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d_, w, &a))
            return;
        XImage* image = XGetImage(d_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!image)
            return;
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << a.width << ' ' << a.height << "\n255\n";
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out.put(static_cast<char>(p >> 16 & 0xff)).put(static_cast<char>(p >> 8 & 0xff)).put(static_cast<char>(p & 0xff));
            }
        XDestroyImage(image);
    }

    // From /proc/PID/status, in KiB.
    long memory(const char* field) const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::atol(line.c_str() + std::strlen(field) + 1);
        return 0;
    }
    pid_t pid() const { return pid_; }
    // Resets VmHWM to the present resident size.
    void resetPeak() const
    {
        std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5";
    }

    Display* display() const { return d_; }

private:
    void sendPing(Clock::time_point now)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target_;
        e.xclient.message_type = protocols_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(ping_);
        e.xclient.data.l[1] = ++seq_; // the time stamp's place: comes back unchanged
        e.xclient.data.l[2] = static_cast<long>(target_);
        XSendEvent(d_, target_, False, NoEventMask, &e);
        XFlush(d_);
        pings_[seq_] = Ping{now};
    }

    void handleEvents()
    {
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            const Clock::time_point now = Clock::now();
            if (e.type == CreateNotify && e.xcreatewindow.parent == root_) {
                XSelectInput(d_, e.xcreatewindow.window, PropertyChangeMask);
                adopt(e.xcreatewindow.window);
            } else if (e.type == PropertyNotify && e.xproperty.atom == pidAtom_) {
                adopt(e.xproperty.window);
            } else if (e.type == damageEvent_ + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(e);
                painted_.emplace(damage.drawable, now);
            } else if (e.type == ClientMessage && e.xclient.message_type == protocols_
                       && static_cast<Atom>(e.xclient.data.l[0]) == ping_
                       && static_cast<Window>(e.xclient.data.l[2]) == target_) {
                const auto it = pings_.find(e.xclient.data.l[1]);
                if (it != pings_.end() && it->second.answered == Clock::time_point{})
                    it->second.answered = now;
            }
        }
    }

    void adopt(Window w)
    {
        if (std::find(windows_.begin(), windows_.end(), w) != windows_.end())
            return;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long owner = 0;
        if (XGetWindowProperty(d_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && count == 1 && format == 32)
            owner = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        if (owner == pid_) {
            windows_.push_back(w);
            XWindowAttributes a;
            if (XGetWindowAttributes(d_, w, &a) && a.c_class == InputOutput)
                XDamageCreate(d_, w, XDamageReportNonEmpty);
        }
    }

    Display* d_;
    Window root_ = 0;
    Atom protocols_ = None, ping_ = None, pidAtom_ = None;
    pid_t pid_ = 0;
    std::vector<Window> windows_;
    Window target_ = 0;
    long seq_ = 0x10000000;
    Clock::time_point nextPing_{};
    std::map<long, Ping> pings_;
    int damageEvent_ = 0;
    std::map<Window, Clock::time_point> painted_; // each window's first DamageNotify
};

// Folders of many entries, made quickly: names in shuffled order, so that the
// directory does not hand them out sorted. One thread a folder: threads in the
// same folder only wait for each other on its lock.
void makeMany(const fs::path& folder, long count, bool folders, const char* stem)
{
    fs::create_directories(folder);
    std::vector<long> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    char name[64];
    for (const long n : order) {
        std::snprintf(name, sizeof name, "%s%07ld.%s", stem, n, n % 2 ? "MAP" : "map");
        if (folders)
            ::mkdirat(dir, name, 0755);
        else
            ::close(::openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    ::close(dir);
}

void writeConfig(const fs::path& cfg, long bytes)
{
    std::ofstream out(cfg, std::ios::binary);
    long written = 0;
    for (long section = 0; written < bytes; ++section) {
        std::string text = "[Section" + std::to_string(section) + "]\r\n";
        for (int k = 0; k < 40; ++k)
            text += "Key" + std::to_string(k) + " = \"value " + std::to_string(section * 40 + k) + "\"\r\n";
        out << text;
        written += static_cast<long>(text.size());
    }
}

void writeStored(const fs::path& run, const std::string& folder)
{
    fs::create_directories(run);
    std::ofstream(run / "Kestrune.cfg", std::ios::binary) << "\"" << folder << "\"\r\n";
}

// Every folder the benchmark works in, under one root:
//   small, maps-mid, maps-big   game folders: 10, 100,000 and 1,000,000 maps,
//                               SW.EXE (the tiny C game) and a sw.cfg of 1 kB,
//                               10 MB and 100 MB; run-<name> holds the
//                               Kestrune.cfg that names each
//   home/Games, home/Small      1,000,000 and 10 sub-folders (the folder list;
//                               home is also the search memory's ~)
//   finder-home, empty-home     a home of the usual kind (Steam, GOG, Wine and
//                               ~/Games with 10,000 unrelated folders) and an
//                               empty one, for the first start's search from
//                               first-run, whose Kestrune.cfg names no folder
//   raze, run-raze              raze (the tiny C game) and the full game's
//                               SW.GRP (its size and CRC32), for the data check
struct Folders {
    fs::path root;
    fs::path game(const std::string& name) const { return root / name; }
    fs::path run(const std::string& name) const { return root / ("run-" + name); }
    fs::path home() const { return root / "home"; }
    fs::path finderHome() const { return root / "finder-home"; }
    fs::path emptyHome() const { return root / "empty-home"; }
    fs::path firstRun() const { return root / "first-run"; }
};

void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Makes them all (each large folder on a thread of its own) and writes them
// to the disk.
void makeFolders(const Folders& f, long big, const fs::path& tiny)
{
    const long mid = std::min(100000L, big);
    // A folder takes a block of the disk (4 kB on ext4), the sw.cfg files
    // 110 MB; the files are empty and SW.GRP is sparse.
    const std::uintmax_t needed = static_cast<std::uintmax_t>(big + 10'100) * 4096 + 120'000'000;
    fs::create_directories(f.root);
    if (const fs::space_info space = fs::space(f.root); space.available < needed)
        fail("the folders need about " + std::to_string(needed / 1'000'000) + " MB of the disk under " + f.root.string()
             + ", which has " + std::to_string(space.available / 1'000'000) + " MB free");
    std::vector<std::thread> makers;
    const auto game = [&](const std::string& name, long maps, long cfgBytes) {
        makeMany(f.game(name), maps, false, "m");
        fs::copy_file(tiny, f.game(name) / "SW.EXE", fs::copy_options::overwrite_existing);
        writeConfig(f.game(name) / "sw.cfg", cfgBytes);
        writeStored(f.run(name), f.game(name).string() + "/");
    };
    makers.emplace_back([&] { game("maps-big", big, 100'000'000); });
    makers.emplace_back([&] {
        makeMany(f.home() / "Games", big, true, "d");
        makeMany(f.home() / "Small", 10, true, "d");
    });
    game("small", 10, 1000);
    game("maps-mid", mid, 10'000'000);
    const fs::path common = f.finderHome() / ".local/share/Steam/steamapps/common";
    for (int g = 0; g < 100; ++g)
        for (int sub = 0; sub < 100; ++sub)
            fs::create_directories(f.finderHome() / "Games" / ("game" + std::to_string(g))
                                   / ("data" + std::to_string(sub)));
    for (const fs::path& folder : {common / "Shadow Warrior Classic", f.finderHome() / "GOG Games/Shadow Warrior",
                                   f.finderHome() / ".wine/drive_c/GOG Games/Shadow Warrior"}) {
        touch(folder / "sw.exe");
        touch(folder / "SW.GRP");
    }
    for (int i = 0; i < 200; ++i)
        touch(f.finderHome() / ".wine/drive_c/windows/system32" / ("lib" + std::to_string(i) + ".dll"));
    fs::create_directories(f.emptyHome());
    writeStored(f.firstRun(), "");
    fs::create_directories(f.game("raze"));
    fs::copy_file(tiny, f.game("raze") / "raze", fs::copy_options::overwrite_existing);
    const kestrune::KnownGrp& full = kestrune::knownGrps().front();
    kestrune::testing::writeFileWithCrc(f.game("raze") / "SW.GRP", full.size, full.crc32);
    writeStored(f.run("raze"), f.game("raze").string() + "/");
    for (std::thread& t : makers)
        t.join();
    std::ofstream(f.root / "made") << big;
    ::sync();
}

constexpr int kMainW = 435, kMainH = 223, kSplashW = 416, kSplashH = 219;
constexpr int kViewerW = (4605 + 7) / 15, kViewerH = (6255 + 7) / 15;
constexpr int kPeerW = 120, kPeerH = 40; // the peer programs' windows (minimal.cpp)

// Starts Kestrune in game.run and brings up the main window: splash, "Ok".
// Pings go to the splash from its mapping on (hidden, it stays the program's).
struct Started {
    Window main = 0;
    Clock::time_point splash; // the splash is on screen, pinged from now on
    Clock::time_point ok;
    Clock::time_point mapped; // the main window is on screen
    Clock::time_point painted; // its first pixels
};
Started startMain(Session& s)
{
    const Window splash = s.window(kSplashW, kSplashH);
    if (!splash)
        fail("no splash window");
    Started st;
    st.splash = Clock::now();
    s.pingFrom(splash);
    s.pump(700); // the drawing takes half a second, then "Ok" shows
    st.ok = Clock::now();
    s.click(splash, kOk);
    // A click before "Ok" was there is given again.
    for (int i = 0; i < 40 && !(st.main = s.window(kMainW, kMainH, 500)); ++i) {
        st.ok = Clock::now();
        s.click(splash, kOk);
    }
    st.mapped = Clock::now();
    if (!st.main)
        fail("\"Ok\" brought up no main window");
    st.painted = s.firstPixels(st.main);
    if (st.painted == Clock::time_point{})
        fail("the main window never painted");
    return st;
}

// Clicks the Options tab until the page is on screen: its "View sw.cfg"
// button lies where the Run page is bare. A click that comes before the new
// window takes clicks is given again.
void showOptions(Session& s, Window main)
{
    const Area viewButton {19 + 16, 35 + 42, 73, 25};
    for (int i = 0; i < 200 && s.look(main, viewButton).marked < 50; ++i) {
        s.click(main, kOptionsTab);
        s.pumpUntil([&] { return s.look(main, viewButton).marked >= 50; }, 15);
    }
}

// Opens folder in Dir1 by typing its path from the root, one folder a time.
void walkTo(Session& s, Window main, const fs::path& folder, bool lastToo)
{
    s.click(main, kDir1FirstRow);
    s.pump(150);
    std::vector<std::string> parts;
    for (const fs::path& p : folder.relative_path())
        parts.push_back(p.string());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 == parts.size() && !lastToo)
            break;
        s.pump(450); // past the lists' search interval: a new search
        s.type(parts[i]);
        s.pump(50);
        s.key(XK_Return);
        s.pump(400);
    }
}

// The nearest-rank percentile (50: the median, 100: the worst).
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// 1000000 as "1,000,000".
std::string grouped(long n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

using Figures = std::map<std::string, std::vector<double>>;
using kestrune::bench::Row;

std::string spread(const std::vector<double>& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "median %.2f, p95 %.2f, worst %.2f", percentile(v, 50), percentile(v, 95),
                  percentile(v, 100));
    return text;
}

// A row judged on the worst of its rounds (p = 100) or on their 95th
// percentile (p = 95), the reference taken the same way; the note gives the
// spread of both.
void judged(double p, const std::string& figure, const std::string& unit, const std::vector<double>& kestrune,
            const std::vector<double>& reference, const std::string& referenceName, Row::Target target, double limit)
{
    Row row {figure, unit, percentile(kestrune, p), percentile(reference, p), referenceName, target, limit, {}};
    row.note = std::to_string(kestrune.size()) + " rounds, " + (p >= 100 ? "worst" : "p95") + ": " + spread(kestrune)
        + " (" + referenceName + ": " + spread(reference) + ")";
    kestrune::bench::printRow(row);
}
void worst(const std::string& figure, const std::string& unit, const std::vector<double>& kestrune,
           const std::vector<double>& reference, const std::string& referenceName, Row::Target target, double limit)
{
    judged(100, figure, unit, kestrune, reference, referenceName, target, limit);
}

class Group {
public:
    explicit Group(const char* name) : name_(name), start_(Clock::now())
    {
        std::fprintf(stderr, "answer: %s...\n", name);
    }
    ~Group() { kestrune::bench::printGroup(name_, msBetween(start_, Clock::now()) / 1000); }

private:
    const char* name_;
    Clock::time_point start_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        // kestrune_bench_answer --make ROOT BIG_COUNT: only the folders.
        const auto start = Clock::now();
        const Folders f {argv[2]};
        makeFolders(f, std::atol(argv[3]),
                    fs::read_symlink("/proc/self/exe").parent_path() / "kestrune_bench_tiny_child");
        std::fprintf(stderr, "answer: made the folders under %s in %.0f s\n", argv[2],
                     msBetween(start, Clock::now()) / 1000);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KESTRUNE ROOT [ROUNDS]\n       %s --make ROOT BIG_COUNT\n", argv[0], argv[0]);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]);
    const Folders f {fs::absolute(argv[2])};
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    long big = 0;
    std::ifstream(f.root / "made") >> big;
    if (big <= 0)
        fail("the folders are not made: " + f.root.string());
    const long mid = std::min(100000L, big);
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string minimal = (self / "kestrune_bench_minimal").string();
    const std::string tiny = (self / "kestrune_bench_tiny_child").string();

    // KESTRUNE_BENCH_ONLY=maps|save|folders|here|first|peers: one group only.
    const std::string only = std::getenv("KESTRUNE_BENCH_ONLY") ? std::getenv("KESTRUNE_BENCH_ONLY") : "";
    auto part = [&](const char* name) { return only.empty() || only == name; };

    kestrune::testing::XServer server;
    if (const std::string problem = server.start(true); !problem.empty())
        fail(problem);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        fail("cannot open the private display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        fail("the X server has no XTEST extension");
    XSetErrorHandler(ignoreErrors);
    // Qt sends its answers to the root window for StructureNotify listeners.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask | StructureNotifyMask);

    Figures got;
    auto note = [&](const std::string& name, double value) {
        got[name].push_back(value);
        std::fprintf(stderr, "answer: %s = %.2f\n", name.c_str(), value);
    };
    const std::string bigName = std::to_string(big);
    const std::string midName = std::to_string(mid);
    const fs::path stamp = f.root / "here-stamp";
    setenv("KESTRUNE_STANDIN_STAMP", stamp.c_str(), 1);
    // The tiny game's clock at its main, once it has written it.
    auto waitForStamp = [&](Session& s) {
        s.pumpUntil([&] { return fs::exists(stamp) && fs::file_size(stamp) > 0; }, 10000);
        long long ns = 0;
        std::ifstream(stamp) >> ns;
        return ns ? Clock::time_point {std::chrono::nanoseconds(ns)} : Clock::time_point {};
    };

    // The map list, the splash, "Ok" and the viewer, in rounds: the three game
    // folders of a round in turns, which goes first alternating. The map list
    // from "Ok" until Mapper shows its rows on the Options page; the viewer
    // from the click on "View sw.cfg" until its window is mapped.
    if (part("maps")) {
        Group group("the map list, the splash, \"Ok\" and the viewer");
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::string> games {"small", "maps-mid", "maps-big"};
            if (r % 2)
                std::reverse(games.begin(), games.end());
            for (const std::string& g : games) {
                const std::string tag = g == "small" ? "small" : g == "maps-mid" ? "mid" : "big";
                Session s(d, {program}, f.run(g));
                const Started st = startMain(s);
                note("splash-answer-" + tag, s.longestUnanswered(st.splash, st.ok));
                note("open-answer-" + tag, s.longestUnanswered(st.ok, st.painted));
                note("open-painted-" + tag, msBetween(st.ok, st.painted));
                note("main-open-answer-" + tag, s.longestUnanswered(st.ok, st.mapped));
                showOptions(s, st.main);
                Clock::time_point shown {};
                s.pumpUntil(
                    [&] {
                        if (s.look(st.main, kMapper).marked > 20) {
                            shown = Clock::now();
                            return true;
                        }
                        return false;
                    },
                    30000);
                if (shown == Clock::time_point {})
                    fail("the map list never showed its maps");
                if (const char* shot = std::getenv("KESTRUNE_BENCH_SHOT"))
                    s.save(st.main, std::string(shot) + "-" + tag + ".ppm");
                s.pump(300);
                note("maplist-shown-" + tag, msBetween(st.ok, shown));
                note("maplist-answer-" + tag, s.longestUnanswered(st.mapped, shown));
                note("maplist-rss-" + tag, static_cast<double>(s.memory("VmRSS")));

                s.resetPeak();
                const long rssBefore = s.memory("VmRSS");
                const Clock::time_point click = Clock::now();
                s.click(st.main, kViewSwCfg);
                const Window viewer = s.window(kViewerW, kViewerH, 60000);
                const Clock::time_point viewerShown = Clock::now();
                if (!viewer)
                    fail("the viewer never showed");
                s.pump(200);
                note("viewer-shown-" + tag, msBetween(click, viewerShown));
                note("viewer-answer-" + tag, s.longestUnanswered(click, viewerShown));
                note("viewer-peak-" + tag, static_cast<double>(s.memory("VmHWM") - rssBefore));
            }
            // What a map takes: the same program with 1,000,000 maps and with
            // 10, the names included.
            const auto& rss = got["maplist-rss-big"];
            const auto& floor = got["maplist-rss-small"];
            note("maplist-per-map", (rss.back() - floor.back()) * 1024.0 / static_cast<double>(big));
        }
        worst("Map list of " + midName + " shown, from \"Ok\"", "ms", got["maplist-shown-mid"],
              got["maplist-shown-small"], "10 maps", Row::Below, 150);
        worst("Map list of " + bigName + " shown, from \"Ok\"", "ms", got["maplist-shown-big"],
              got["maplist-shown-small"], "10 maps", Row::Below, 1500);
        worst("  longest unanswered while it loads", "ms", got["maplist-answer-big"], got["maplist-answer-small"],
              "10 maps", Row::Below, 16);
        worst("  longest unanswered as \"Ok\" opens the main window", "ms", got["main-open-answer-big"],
              got["main-open-answer-small"], "10 maps", Row::Below, 16);
        worst("  memory per map, its name included", "bytes", got["maplist-per-map"], {12}, "the name", Row::Below, 64);
        worst("While the splash shows, " + bigName + " maps: longest unanswered", "ms", got["splash-answer-big"],
              got["splash-answer-small"], "10 maps", Row::Below, 16);
        worst("\"Ok\" to the main window's first pixels, " + bigName + " maps: longest unanswered", "ms",
              got["open-answer-big"], got["open-answer-small"], "10 maps", Row::Below, 16);
        worst("  \"Ok\" to the main window's first pixels", "ms", got["open-painted-big"], got["open-painted-small"],
              "10 maps", Row::Below, 100);
        worst("Viewer on a 100 MB sw.cfg: longest unanswered", "ms", got["viewer-answer-big"],
              got["viewer-answer-small"], "1 kB sw.cfg", Row::Below, 16);
        std::vector<double> times;
        for (double kib : got["viewer-peak-big"])
            times.push_back(kib * 1024.0 / 100e6);
        worst("  its peak memory beyond the file's size", "x size", times, {1}, "the file", Row::Below, 3);
    }

    // The viewer's peer: a QPlainTextEdit given the same 10 MB sw.cfg, read
    // whole, in a program of its own, against Kestrune's viewer on it.
    if (part("maps") || part("peers")) {
        Group group("QPlainTextEdit beside the viewer");
        const std::string cfg = (f.game("maps-mid") / "sw.cfg").string();
        for (int r = 0; r < rounds; ++r) {
            Session s(d, {minimal, "--viewer", cfg}, f.root);
            const Window button = s.window(kPeerW, kPeerH);
            if (!button)
                fail("the QPlainTextEdit program showed no window");
            s.pingFrom(button);
            s.pump(300);
            s.resetPeak();
            const long rssBefore = s.memory("VmRSS");
            const Clock::time_point click = Clock::now();
            s.click(button, {kPeerW / 2, kPeerH / 2});
            const Window shown = s.window(kViewerW, kViewerH, 60000);
            const Clock::time_point at = Clock::now();
            if (!shown)
                fail("the QPlainTextEdit never showed");
            s.pump(200);
            note("peer-viewer-shown", msBetween(click, at));
            note("peer-viewer-answer", s.longestUnanswered(click, at));
            note("peer-viewer-peak", static_cast<double>(s.memory("VmHWM") - rssBefore) * 1024.0 / 10e6);
        }
        std::vector<double> times;
        for (double kib : got["viewer-peak-mid"])
            times.push_back(kib * 1024.0 / 10e6);
        worst("Viewer on a 10 MB sw.cfg shown", "ms", got["viewer-shown-mid"], got["peer-viewer-shown"],
              "QPlainTextEdit", Row::Below, 150);
        worst("  longest unanswered meanwhile", "ms", got["viewer-answer-mid"], got["peer-viewer-answer"],
              "QPlainTextEdit", Row::Below, 16);
        worst("  its peak memory beyond the file's size", "x size", times, got["peer-viewer-peak"], "QPlainTextEdit",
              Row::Below, 3);
    }

    // "Save changes" of a game folder from the Setup page, again and again in
    // one run of the program: sw.exe chosen in File1, "Save changes", "Make
    // changes" for the next round.
    if (part("save")) {
        Group group("\"Save changes\"");
        for (const std::string& g : {std::string("small"), std::string("maps-big")}) {
            const std::string tag = g == "small" ? "small" : "big";
            Session s(d, {program}, f.run(g));
            const Started st = startMain(s);
            s.click(st.main, kSetupTab);
            s.pump(100);
            s.click(st.main, kMakeChanges);
            s.pump(100);
            walkTo(s, st.main, f.game(g), true);
            s.pump(tag == "big" ? 3000 : 800); // the folder read for Dir1 and File1
            for (int r = 0; r < rounds; ++r) {
                s.click(st.main, kFile1FirstRow, true);
                s.pump(200);
                const Clock::time_point save = Clock::now();
                s.click(st.main, kSaveChanges);
                s.pump(900);
                note("save-answer-" + tag, s.longestUnanswered(save, save + std::chrono::milliseconds(900)));
                s.click(st.main, kMakeChanges);
                s.pump(200);
            }
        }
        worst("\"Save changes\" with " + bigName + " maps: longest unanswered", "ms", got["save-answer-big"],
              got["save-answer-small"], "10 maps", Row::Below, 16);
    }

    // The folder list: from Enter on a folder until Dir1 shows its rows, then
    // back to the folder above; the large folder and the small one in turns,
    // opened and left again and again in one run of the program. The memory:
    // VmRSS once each is shown and once it is left, against the same before
    // the first.
    if (part("folders")) {
        Group group("the folder list, opened and left");
        Session s(d, {program}, f.run("small"));
        const Started st = startMain(s);
        s.click(st.main, kSetupTab);
        s.pump(100);
        s.click(st.main, kMakeChanges);
        s.pump(100);
        walkTo(s, st.main, f.home() / "Games", false);
        s.pump(1000);
        const long before = s.memory("VmRSS");
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::string> names {"Small", "Games"};
            if (r % 2)
                std::reverse(names.begin(), names.end());
            for (const std::string& name : names) {
                const std::string tag = name == "Small" ? "small" : "big";
                s.pump(450);
                s.type(name);
                s.pump(300);
                const Session::Look was = s.look(st.main, kDir1);
                const Clock::time_point enter = Clock::now();
                s.key(XK_Return);
                Clock::time_point shown {};
                s.pumpUntil(
                    [&] {
                        if (s.look(st.main, kDir1).hash != was.hash) {
                            shown = Clock::now();
                            return true;
                        }
                        return false;
                    },
                    30000);
                if (shown == Clock::time_point {})
                    fail("the folder list never showed the folder");
                s.pump(400);
                note("folders-shown-" + tag, msBetween(enter, shown));
                note("folders-answer-" + tag, s.longestUnanswered(enter, shown + std::chrono::milliseconds(300)));
                if (tag == "big")
                    note("folders-per-entry", (s.memory("VmRSS") - before) * 1024.0 / static_cast<double>(big));
                // Up one row (the folder above, on the way down) and Enter.
                s.key(XK_Up);
                s.pump(100);
                const Clock::time_point leave = Clock::now();
                s.key(XK_Return);
                s.pump(1000);
                note("folders-leave-answer-" + tag, s.longestUnanswered(leave, leave + std::chrono::milliseconds(900)));
                note("folders-left-" + tag, s.memory("VmRSS") / 1024.0);
                if (const char* shot = std::getenv("KESTRUNE_BENCH_SHOT"); shot && r == 0 && tag == "big")
                    s.save(st.main, std::string(shot) + "-folders-left.ppm");
            }
        }
        worst("Folder list of " + bigName + " shown, from Enter", "ms", got["folders-shown-big"],
              got["folders-shown-small"], "10 folders", Row::Below, 1500);
        worst("  longest unanswered while it loads", "ms", got["folders-answer-big"], got["folders-answer-small"],
              "10 folders", Row::Below, 16);
        worst("  longest unanswered leaving it", "ms", got["folders-leave-answer-big"],
              got["folders-leave-answer-small"], "10 folders", Row::Below, 16);
        worst("  memory per folder, its name included, opened " + std::to_string(rounds) + " times", "bytes",
              got["folders-per-entry"], {12}, "the name", Row::Below, 64);
        std::fprintf(stderr, "answer: the program's VmRSS before the first folder was opened: %.1f MiB\n",
                     before / 1024.0);
        worst("  the program's memory once it is left", "MiB", got["folders-left-big"], got["folders-left-small"],
              "10 folders left", Row::Within, 2);
    }
    // "here" in a game folder whose program is SW.EXE, a name in another case
    // than the one looked for first, among many other files: the pointer
    // resting on "here" (the tooltip names the program) and the click, again
    // and again in one run of the program. The game is the tiny C program,
    // which writes the clock at its main(). The peer: a label of a minimal Qt
    // program whose release starts the same game with posix_spawn, clicked
    // the same way.
    if (part("here")) {
        Group group("\"here\"");
        for (const std::string& g : {std::string("small"), std::string("maps-mid"), std::string("maps-big")}) {
            const std::string tag = g == "small" ? "small" : g == "maps-mid" ? "mid" : "big";
            Session s(d, {program}, f.run(g));
            const Started st = startMain(s);
            std::optional<std::pair<int, int>> here;
            s.pumpUntil([&] { return (here = s.findHere(st.main)).has_value(); }, 10000);
            if (!here)
                fail("no \"here\" on the main window");
            s.pump(tag == "big" ? 3000 : 800); // the look-up of the folder, once it is set
            for (int r = 0; r < rounds; ++r) {
                s.moveTo(st.main, 10, kMainH - 10); // off the link
                s.pump(200);
                const Clock::time_point rest = Clock::now();
                s.moveTo(st.main, here->first, here->second);
                s.pump(1100);
                note("tooltip-answer-" + tag, s.longestUnanswered(rest, rest + std::chrono::milliseconds(1000)));
                fs::remove(stamp);
                const Clock::time_point click = Clock::now();
                kestrune::testing::clickAt(d, st.main, here->first, here->second);
                const Clock::time_point started = waitForStamp(s);
                if (started == Clock::time_point {})
                    fail("the game never reached its main");
                s.pump(450);
                note("here-main-" + tag, msBetween(click, started));
                note("here-answer-" + tag, s.longestUnanswered(click, click + std::chrono::milliseconds(400)));
            }
        }
        {
            Session s(d, {minimal, "--spawn", tiny}, f.root);
            const Window label = s.window(kPeerW, kPeerH);
            if (!label)
                fail("the spawning label showed no window");
            s.pingFrom(label);
            s.pump(300);
            for (int r = 0; r < rounds; ++r) {
                fs::remove(stamp);
                const Clock::time_point click = Clock::now();
                s.click(label, {kPeerW / 2, kPeerH / 2});
                const Clock::time_point started = waitForStamp(s);
                if (started == Clock::time_point {})
                    fail("the peer's game never reached its main");
                s.pump(300);
                note("peer-here-main", msBetween(click, started));
            }
        }
        const std::string peer = "Qt label, posix_spawn";
        judged(95, "\"here\" to the game's main, SW.EXE among 10 files", "ms", got["here-main-small"],
               got["peer-here-main"], peer, Row::Within, 1);
        for (const auto& [tag, name] :
             {std::pair<std::string, std::string> {"mid", grouped(mid)}, {"big", grouped(big)}}) {
            judged(95, "\"here\" to the game's main, SW.EXE among " + name + " files", "ms", got["here-main-" + tag],
                   got["peer-here-main"], peer, Row::Within, 1);
            worst("  longest unanswered after the click", "ms", got["here-answer-" + tag], got["here-answer-small"],
                  "10 files", Row::Below, 16);
            worst("Pointer resting on \"here\", SW.EXE among " + name + " files: longest unanswered", "ms",
                  got["tooltip-answer-" + tag], got["tooltip-answer-small"], "10 files", Row::Below, 16);
        }

        // The data check before Raze starts: the game folder's SW.GRP (47 MB,
        // the full game's size and CRC32) read through for its CRC32. The
        // checks run before the click, the start made ready ahead, and again
        // once the game has ended, for the next click; the file is given a new
        // modification time before each click, so that no answer kept from
        // the round before stands. The span: from the click until 800 ms
        // after the game's main, the next start made ready meanwhile.
        Session s(d, {program}, f.run("raze"));
        const Started st = startMain(s);
        std::optional<std::pair<int, int>> here;
        s.pumpUntil([&] { return (here = s.findHere(st.main)).has_value(); }, 10000);
        if (!here)
            fail("no \"here\" on the main window");
        s.pump(800);
        const fs::path grp = f.game("raze") / "SW.GRP";
        for (int r = 0; r < rounds; ++r) {
            fs::last_write_time(grp, fs::last_write_time(grp) + std::chrono::seconds(1));
            fs::remove(stamp);
            const Clock::time_point click = Clock::now();
            kestrune::testing::clickAt(d, st.main, here->first, here->second);
            const Clock::time_point started = waitForStamp(s);
            if (started == Clock::time_point {})
                fail("Raze never reached its main");
            s.pump(850);
            note("raze-main", msBetween(click, started));
            note("raze-answer", s.longestUnanswered(click, started + std::chrono::milliseconds(800)));
        }
        worst("\"here\" with Raze, its 47 MB SW.GRP checked again: longest unanswered", "ms", got["raze-answer"],
              got["here-answer-small"], "SW.EXE, no check", Row::Below, 16);
    }

    // The first start's search, in a home of the usual kind (three copies of
    // the game, 10,000 unrelated folders; the list of what was found comes
    // up) and in an empty one, in turns: from the main window's mapping, when
    // the search begins, for 1.4 seconds.
    if (part("first")) {
        Group group("the first start's search");
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::pair<std::string, fs::path>> homes {{"usual", f.finderHome()}, {"empty", f.emptyHome()}};
            if (r % 2)
                std::reverse(homes.begin(), homes.end());
            for (const auto& [tag, home] : homes) {
                const Session::Environment env {{"HOME", home.string()},           {"XDG_DATA_HOME", std::nullopt},
                                                {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_DIRS", std::nullopt},
                                                {"WINEPREFIX", std::nullopt},      {"PATH", "/usr/bin:/bin"}};
                Session s(d, {program}, f.firstRun(), env);
                const Started st = startMain(s);
                const int windows = s.mappedWindows();
                Clock::time_point found {};
                s.pumpUntil(
                    [&] {
                        if (found == Clock::time_point {} && s.mappedWindows() > windows)
                            found = Clock::now();
                        return false;
                    },
                    1500);
                if (tag == "usual" && found == Clock::time_point {})
                    fail("the first start's search showed nothing in a home with the game");
                note("search-answer-" + tag,
                     s.longestUnanswered(st.mapped, st.mapped + std::chrono::milliseconds(1400)));
                if (tag == "usual")
                    std::fprintf(stderr, "answer: the list of what was found came %.0f ms after the main window\n",
                                 msBetween(st.mapped, found));
            }
        }
        worst("The first start's search, a home of 10,000 folders: longest unanswered", "ms",
              got["search-answer-usual"], got["search-answer-empty"], "an empty home", Row::Below, 16);
    }
    unsetenv("KESTRUNE_STANDIN_STAMP");

    XCloseDisplay(d);
    server.stop();
    return 0;
}
