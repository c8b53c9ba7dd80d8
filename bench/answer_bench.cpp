// Kestrune as a user meets it, on a private Xvfb with openbox: the real
// program, started anew for each run, driven from outside with the XTEST
// extension (clicks and keys), watched from outside too.
//
// Answering: from the moment the splash is mapped the benchmark sends the
// program an X _NET_WM_PING every 2 ms (the window manager's "are you alive"
// message, which Qt answers from its event loop on the window's thread). The
// longest time a ping waited for its answer within a span is the longest time
// the program did not answer then.
//
// Shown: the moment a list's rows are on screen, read back from the X server
// (XGetImage of the list's area, every 2 ms), or the moment the viewer's
// window is mapped; a window's first pixels are its first DamageNotify.
//
// The splash, "Ok" and the viewer run in 15 rounds (ROUNDS), the folders of
// each round in turns, which goes first alternating; their rows give the
// worst round, with the median and the 95th percentile beside it.
//
// Memory: VmRSS and VmHWM of the program from /proc.
//
// Each figure is measured on large folders and beside it, in the same run, on
// a small one: the floor that opening the window, the page or the viewer
// costs whatever the folder holds.
//
//   kestrune_bench_answer KESTRUNE [BIG_COUNT] [RUNS] [ROUNDS] > rows.tsv
// The folders it makes live under one temporary folder, removed at the end.

#include "bench/rows.h"
#include "xserver.h"
#include "x_input.h"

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
#include <optional>
#include <functional>
#include <map>
#include <numeric>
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
    Session(Display* display, const std::string& program, const fs::path& folder) : d_(display)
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
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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
// directory does not hand them out sorted.
void makeMany(const fs::path& folder, long count, bool folders, const char* stem)
{
    fs::create_directories(folder);
    std::vector<long> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            char name[64];
            for (std::size_t i = t; i < order.size(); i += threads) {
                const long n = order[i];
                std::snprintf(name, sizeof name, "%s%07ld.%s", stem, n, n % 2 ? "MAP" : "map");
                if (folders)
                    ::mkdirat(dir, name, 0755);
                else
                    ::close(::openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            }
        });
    for (std::thread& w : workers)
        w.join();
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

struct Game {
    fs::path folder;
    fs::path run; // where Kestrune starts, its Kestrune.cfg naming folder
};

Game makeGame(const fs::path& root, const std::string& name, long maps, long cfgBytes)
{
    Game g{root / name, root / ("run-" + name)};
    makeMany(g.folder, maps, false, "m");
    std::ofstream(g.folder / "sw.exe") << "#!/bin/sh\n";
    writeConfig(g.folder / "sw.cfg", cfgBytes);
    fs::create_directories(g.run);
    std::ofstream(g.run / "Kestrune.cfg", std::ios::binary) << "\"" << g.folder.string() << "/\"\r\n";
    return g;
}

constexpr int kMainW = 435, kMainH = 223, kSplashW = 416, kSplashH = 219;
constexpr int kViewerW = (4605 + 7) / 15, kViewerH = (6255 + 7) / 15;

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
    s.pump(900); // the drawing takes half a second, then "Ok" shows
    st.ok = Clock::now();
    s.click(splash, kOk);
    st.main = s.window(kMainW, kMainH);
    st.mapped = Clock::now();
    if (!st.main)
        fail("\"Ok\" brought up no main window");
    st.painted = s.firstPixels(st.main);
    if (st.painted == Clock::time_point{})
        fail("the main window never painted");
    return st;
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

struct Figures {
    std::map<std::string, double> v;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The nearest-rank percentile (100: the worst).
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KESTRUNE [BIG_COUNT] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]);
    const long big = argc > 2 ? std::atol(argv[2]) : 1000000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 15;
    const long mid = std::min(100000L, big);

    // KESTRUNE_BENCH_KEEP=FOLDER: the folders are made there once and kept, for
    // trying things out; KESTRUNE_BENCH_ONLY=maps|folders|viewer|here: one part only.
    const char* keep = std::getenv("KESTRUNE_BENCH_KEEP");
    const std::string only = std::getenv("KESTRUNE_BENCH_ONLY") ? std::getenv("KESTRUNE_BENCH_ONLY") : "";
    auto part = [&](const char* name) { return only.empty() || only == name; };
    char rootName[] = "/tmp/kestrune-bench-answer-XXXXXX";
    if (!keep && !mkdtemp(rootName))
        fail("cannot make a temporary folder");
    const fs::path root = keep ? fs::path(keep) : fs::path(rootName);
    const bool made = keep && fs::exists(root / "made");
    std::fprintf(stderr, "answer: %s the folders under %s...\n", made ? "using" : "making", root.c_str());
    auto game = [&](const std::string& name, long maps, long cfgBytes) {
        return made ? Game{root / name, root / ("run-" + name)} : makeGame(root, name, maps, cfgBytes);
    };
    const Game small = game("small", 10, 1000);
    const Game midGame = game("maps-mid", mid, 10'000'000);
    const Game bigGame = game("maps-big", big, 100'000'000);
    if (!made) {
        makeMany(root / "folders-big", big, true, "d");
        makeMany(root / "folders-small", 10, true, "d");
        std::ofstream(root / "made") << big;
    }
    ::sync();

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

    std::map<std::string, std::vector<double>> got;
    auto note = [&](const std::string& name, double value) {
        got[name].push_back(value);
        std::fprintf(stderr, "answer: %s = %.2f\n", name.c_str(), value);
    };

    for (int r = 0; r < runs; ++r) {
        // The map list: from "Ok" until Mapper shows its rows, on the Options page.
        // Then "Save changes" of the same folder from the Setup page.
        for (const Game* g : {&small, &midGame, &bigGame}) {
            if (!part("maps"))
                break;
            const std::string tag = g == &small ? "small" : g == &midGame ? "mid" : "big";
            Session s(d, program, g->run);
            Started st = startMain(s);
            // The rows are looked for once the Options page is on screen: its
            // "View sw.cfg" button lies where the Run page is bare. A click that
            // comes before the new window takes clicks is given again.
            const Area viewButton{19 + 16, 35 + 42, 73, 25};
            for (int i = 0; i < 200 && s.look(st.main, viewButton).marked < 50; ++i) {
                s.click(st.main, kOptionsTab);
                s.pumpUntil([&] { return s.look(st.main, viewButton).marked >= 50; }, 15);
            }
            Clock::time_point shown{};
            s.pumpUntil([&] {
                if (s.look(st.main, kMapper).marked > 20) {
                    shown = Clock::now();
                    return true;
                }
                return false;
            }, 30000);
            if (shown == Clock::time_point{})
                fail("the map list never showed its maps");
            if (const char* shot = std::getenv("KESTRUNE_BENCH_SHOT"))
                s.save(st.main, std::string(shot) + "-" + tag + ".ppm");
            s.pump(300);
            note("maplist-shown-" + tag, msBetween(st.ok, shown));
            note("main-open-answer-" + tag, s.longestUnanswered(st.ok, st.mapped));
            note("maplist-answer-" + tag, s.longestUnanswered(st.mapped, shown));
            note("maplist-rss-" + tag, static_cast<double>(s.memory("VmRSS")));

            // Setup: to the game folder, sw.exe, "Save changes".
            s.click(st.main, kSetupTab);
            s.pump(100);
            s.click(st.main, kMakeChanges);
            s.pump(100);
            walkTo(s, st.main, g->folder, true);
            s.pumpUntil({}, g == &bigGame ? 3000 : 800); // the folder read for Dir1 and File1
            s.click(st.main, kFile1FirstRow, true);
            s.pump(200);
            const Clock::time_point save = Clock::now();
            s.click(st.main, kSaveChanges);
            s.pump(1000);
            note("save-answer-" + tag, s.longestUnanswered(save, save + std::chrono::milliseconds(900)));
            note("save-rss-" + tag, static_cast<double>(s.memory("VmRSS")));
        }

        // The folder list: from Enter on the folder until Dir1 shows its rows;
        // then back to the folder above (leaving the big list).
        for (const char* name : {"folders-small", "folders-big"}) {
            if (!part("folders"))
                break;
            const std::string tag = std::strcmp(name, "folders-small") == 0 ? "small" : "big";
            Session s(d, program, small.run);
            Started st = startMain(s);
            s.click(st.main, kSetupTab);
            s.pump(100);
            s.click(st.main, kMakeChanges);
            s.pump(100);
            walkTo(s, st.main, root / name, false);
            s.pump(450);
            s.type(name);
            s.pump(300);
            const Session::Look was = s.look(st.main, kDir1);
            const long rssBefore = s.memory("VmRSS");
            const Clock::time_point enter = Clock::now();
            s.key(XK_Return);
            Clock::time_point shown{};
            s.pumpUntil([&] {
                if (s.look(st.main, kDir1).hash != was.hash) {
                    shown = Clock::now();
                    return true;
                }
                return false;
            }, 30000);
            if (shown == Clock::time_point{})
                fail("the folder list never showed the folder");
            s.pump(500);
            note("folders-shown-" + tag, msBetween(enter, shown));
            note("folders-answer-" + tag, s.longestUnanswered(enter, shown + std::chrono::milliseconds(300)));
            note("folders-rss-" + tag, static_cast<double>(s.memory("VmRSS") - rssBefore));
            // Up one row (the folder above, on the way down) and Enter.
            s.key(XK_Up);
            s.pump(100);
            const Clock::time_point leave = Clock::now();
            s.key(XK_Return);
            s.pump(2500);
            note("folders-leave-answer-" + tag, s.longestUnanswered(leave, leave + std::chrono::milliseconds(2400)));
        }
    }

    // The splash, "Ok" and the viewer, in rounds: the folders of a round in
    // turns, which goes first alternating. The viewer: from the click on
    // "View sw.cfg" until its window is mapped.
    for (int r = 0; r < rounds && part("viewer"); ++r) {
        std::vector<const Game*> games{&small, &midGame, &bigGame};
        if (r % 2)
            std::reverse(games.begin(), games.end());
        for (const Game* g : games) {
            const std::string tag = g == &small ? "small" : g == &midGame ? "10MB" : "100MB";
            Session s(d, program, g->run);
            Started st = startMain(s);
            note("splash-answer-" + tag, s.longestUnanswered(st.splash, st.ok));
            note("open-answer-" + tag, s.longestUnanswered(st.ok, st.painted));
            note("open-painted-" + tag, msBetween(st.ok, st.painted));
            const Area viewButton{19 + 16, 35 + 42, 73, 25};
            for (int i = 0; i < 200 && s.look(st.main, viewButton).marked < 50; ++i) {
                s.click(st.main, kOptionsTab);
                s.pumpUntil([&] { return s.look(st.main, viewButton).marked >= 50; }, 15);
            }
            s.pump(g == &bigGame ? 3000 : 800); // the map list first
            s.resetPeak();
            const long rssBefore = s.memory("VmRSS");
            const Clock::time_point click = Clock::now();
            s.click(st.main, kViewSwCfg);
            const Window viewer = s.window(kViewerW, kViewerH, 60000);
            const Clock::time_point shown = Clock::now();
            if (!viewer)
                fail("the viewer never showed");
            s.pump(300);
            note("viewer-shown-" + tag, msBetween(click, shown));
            note("viewer-answer-" + tag, s.longestUnanswered(click, shown));
            note("viewer-peak-" + tag, static_cast<double>(s.memory("VmHWM") - rssBefore));
        }
    }
    // "here" in a game folder whose program is SW.EXE, a name in another case
    // than the one looked for first, among many other files: the tooltip
    // (the pointer resting on "here") and the click, in rounds, the folders
    // in turns. The game is the tiny C program, which writes the clock at its
    // main(): the click to its main, against the same in a folder of 10 files.
    const fs::path tiny = fs::read_symlink("/proc/self/exe").parent_path() / "kestrune_bench_tiny_child";
    std::vector<std::pair<std::string, Game>> hereGames;
    if (part("here")) {
        for (const auto& [tag, count] : {std::pair<std::string, long>{"small", 10}, {"mid", mid}, {"big", big}}) {
            Game g{root / ("here-" + tag), root / ("run-here-" + tag)};
            if (!fs::exists(g.folder / "SW.EXE")) {
                makeMany(g.folder, count, false, "f");
                fs::copy_file(tiny, g.folder / "SW.EXE", fs::copy_options::overwrite_existing);
                fs::create_directories(g.run);
                std::ofstream(g.run / "Kestrune.cfg", std::ios::binary) << "\"" << g.folder.string() << "/\"\r\n";
            }
            hereGames.emplace_back(tag, g);
        }
        ::sync();
    }
    const fs::path stamp = root / "here-stamp";
    setenv("KESTRUNE_STANDIN_STAMP", stamp.c_str(), 1);
    for (int r = 0; r < rounds && part("here"); ++r) {
        std::vector<std::pair<std::string, Game>> games = hereGames;
        if (r % 2)
            std::reverse(games.begin(), games.end());
        for (const auto& [tag, g] : games) {
            Session s(d, program, g.run);
            Started st = startMain(s);
            std::optional<std::pair<int, int>> here;
            s.pumpUntil([&] { return (here = s.findHere(st.main)).has_value(); }, 10000);
            if (!here)
                fail("no \"here\" on the main window");
            s.pump(tag == "big" ? 3000 : 800); // the look-up of the folder, once it is set
            // The pointer rests on "here": the tooltip names the program.
            const Clock::time_point rest = Clock::now();
            s.moveTo(st.main, here->first, here->second);
            s.pump(1500);
            note("tooltip-answer-" + tag, s.longestUnanswered(rest, rest + std::chrono::milliseconds(1400)));
            fs::remove(stamp);
            const Clock::time_point click = Clock::now();
            kestrune::testing::clickAt(d, st.main, here->first, here->second);
            s.pumpUntil([&] { return fs::exists(stamp) && fs::file_size(stamp) > 0; }, 10000);
            s.pump(500);
            long long ns = 0;
            std::ifstream(stamp) >> ns;
            if (ns == 0)
                fail("the game never reached its main");
            const Clock::time_point started{std::chrono::nanoseconds(ns)};
            note("here-main-" + tag, msBetween(click, started));
            note("here-answer-" + tag, s.longestUnanswered(click, click + std::chrono::milliseconds(450)));
        }
    }
    unsetenv("KESTRUNE_STANDIN_STAMP");

    XCloseDisplay(d);
    server.stop();
    std::error_code ec;
    if (!keep)
        fs::remove_all(root, ec);

    auto m = [&](const std::string& name) { return median(got[name]); };
    using kestrune::bench::Row;
    using kestrune::bench::printRow;
    const std::string n = std::to_string(runs) + " runs, median";
    const std::string bigName = std::to_string(big);
    const std::string midName = std::to_string(mid);
    printRow(Row{"Map list of " + midName + " shown, from \"Ok\"", "ms", m("maplist-shown-mid"), m("maplist-shown-small"), "10 maps", Row::Below, 150, n});
    printRow(Row{"Map list of " + bigName + " shown, from \"Ok\"", "ms", m("maplist-shown-big"), m("maplist-shown-small"), "10 maps", Row::Below, 1500, n});
    printRow(Row{"  longest unanswered while it loads", "ms", m("maplist-answer-big"), m("maplist-answer-small"), "10 maps", Row::Below, 16, n});
    printRow(Row{"  longest unanswered as \"Ok\" opens the main window", "ms", m("main-open-answer-big"), m("main-open-answer-small"), "10 maps", Row::Below, 16, n});
    // Memory beyond the names: the names are 12 bytes with their end.
    const double perEntry = (m("maplist-rss-big") - m("maplist-rss-small")) * 1024.0 / big - 12;
    printRow(Row{"  memory per map beyond its name", "bytes", std::max(perEntry, 0.01), 12, "the name", Row::Below, 64, n});
    printRow(Row{"\"Save changes\" with " + bigName + " maps: longest unanswered", "ms", m("save-answer-big"), m("save-answer-small"), "10 maps", Row::Below, 16, n});
    printRow(Row{"Folder list of " + bigName + " shown, from Enter", "ms", m("folders-shown-big"), m("folders-shown-small"), "10 folders", Row::Below, 1500, n});
    printRow(Row{"  longest unanswered while it loads", "ms", m("folders-answer-big"), m("folders-answer-small"), "10 folders", Row::Below, 16, n});
    printRow(Row{"  longest unanswered leaving it", "ms", m("folders-leave-answer-big"), m("folders-leave-answer-small"), "10 folders", Row::Below, 16, n});
    const double perFolder = m("folders-rss-big") * 1024.0 / big - 12;
    printRow(Row{"  memory per folder beyond its name", "bytes", std::max(perFolder, 0.01), 12, "the name", Row::Below, 64, n});
    // The rounds' rows: the worst round is the figure, the median and the
    // 95th percentile are in the note.
    const std::string inRounds = std::to_string(rounds) + " rounds in turns";
    auto spread = [&](const std::string& name) {
        char text[96];
        std::snprintf(text, sizeof text, "median %.2f, p95 %.2f, worst %.2f", median(got[name]),
                      percentile(got[name], 95), percentile(got[name], 100));
        return std::string(text);
    };
    auto worst = [&](const std::string& name) { return percentile(got[name], 100); };
    auto worstRow = [&](const std::string& figure, const std::string& name, const std::string& floor,
                        const std::string& floorName) {
        printRow(Row{figure, "ms", worst(name), worst(floor), floorName, Row::Below, 16,
                     inRounds + ", worst: " + spread(name) + " (" + floorName + ": " + spread(floor) + ")"});
    };
    worstRow("While the splash shows, " + bigName + " maps: longest unanswered", "splash-answer-100MB",
             "splash-answer-small", "10 maps");
    worstRow("\"Ok\" to the main window's first pixels, " + bigName + " maps: longest unanswered",
             "open-answer-100MB", "open-answer-small", "10 maps");
    worstRow("\"Ok\" to the main window's first pixels, 10 maps: longest unanswered", "open-answer-small",
             "open-answer-small", "10 maps");
    printRow(Row{"  \"Ok\" to the main window's first pixels", "ms", m("open-painted-100MB"), m("open-painted-small"),
                 "10 maps", Row::Below, 100, inRounds + ", median: " + spread("open-painted-100MB")});
    printRow(Row{"Viewer on a 10 MB sw.cfg shown", "ms", m("viewer-shown-10MB"), m("viewer-shown-small"), "1 kB sw.cfg",
                 Row::Below, 150, inRounds + ", median: " + spread("viewer-shown-10MB")});
    worstRow("Viewer on a 100 MB sw.cfg: longest unanswered", "viewer-answer-100MB", "viewer-answer-small",
             "1 kB sw.cfg");
    if (part("here")) {
        const std::string midHere = std::to_string(mid / 1000) + ",000";
        for (const auto& [tag, name] : {std::pair<std::string, std::string>{"mid", midHere}, {"big", bigName}}) {
            printRow(Row{"\"here\" to the game's main, SW.EXE among " + name + " files", "ms", worst("here-main-" + tag),
                         worst("here-main-small"), "10 files", Row::Within, 1,
                         inRounds + ", worst: " + spread("here-main-" + tag) + " (10 files: " + spread("here-main-small") + ")"});
            worstRow("  longest unanswered after the click", "here-answer-" + tag, "here-answer-small", "10 files");
            worstRow("Pointer resting on \"here\", SW.EXE among " + name + " files: longest unanswered",
                     "tooltip-answer-" + tag, "tooltip-answer-small", "10 files");
        }
    }
    printRow(Row{"  its peak memory beyond the file's size", "x size", m("viewer-peak-100MB") * 1024.0 / 100e6, 1,
                 "the file", Row::Below, 3, inRounds + ", median"});
    return 0;
}
