// Start-up to the first paint, and the peak memory at that point, of Kestrune's
// splash and of the minimal Qt program beside it, on a private Xvfb with
// openbox.
//
// Nothing in the measured programs reports anything: this watcher sees the
// X server's side of it. It selects SubstructureNotify on the root window, so
// it hears of every top-level window the started program creates; on each it
// selects StructureNotify and Exposure and creates a DAMAGE object. The first
// DamageNotify is the moment the program's first painted pixels reached the
// server: the end of the first paint, as the screen gets it. The clock starts
// just before fork(). The program is then ended by its process id, and wait4
// gives its peak resident set (ru_maxrss, the figure /usr/bin/time -v reports
// as "Maximum resident set size").
//
// The peak memory at the window's mapping is the program's VmHWM, read from
// /proc as the MapNotify comes in.
//
// Rounds: in each, both programs run once, which one first alternating, with
// a pause between runs, so that neither gets a warmer machine than the other;
// each figure's ratio is taken within its round, and the rows judge the 95th
// percentile of those ratios, with the median and the worst round beside it
// (the two figures shown are each program's own 95th percentile).
// The rounds run twice: on the machine as it is, and again with busy threads
// besides (as many as half the cores, at most 6), as when other work runs.
//
// Both run with a session bus of their own (dbus-daemon, when installed), as
// on a desktop: the accessibility bridge of a Qt program connects to it.
//
//   kestrune_bench_startup KESTRUNE MINIMAL [ROUNDS] [PAUSE_MS] > rows.tsv

#include "bench/rows.h"
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

struct Run {
    bool ok = false;
    double mapMs = 0;    // the window is mapped
    double exposeMs = 0; // the server asks the program to paint
    double paintMs = 0;  // the first painted pixels reached the server
    double peakMiB = 0;  // ru_maxrss, the program ended at its first painted pixels
    double mapPeakMiB = 0; // VmHWM as the window was mapped
};

// VmHWM of a running process, in MiB (0: gone).
double peakNow(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024.0;
    return 0;
}

class Watcher {
public:
    Watcher()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            fail("cannot open the private display");
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            fail("the X server has no DAMAGE extension");
        int major = 1, minor = 1;
        XDamageQueryVersion(display_, &major, &minor);
        XSetErrorHandler(ignoreErrors); // windows may vanish while we look at them
        root_ = DefaultRootWindow(display_);
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        managerWindow(); // the frames will be its windows: make sure it runs
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~Watcher() { XCloseDisplay(display_); }

    Run measure(const std::string& program, const std::filesystem::path& folder)
    {
        drain();
        Run run;
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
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
        if (pid < 0)
            fail("fork failed");

        std::vector<Window> windows;
        const int fd = ConnectionNumber(display_);
        int status = 0;
        rusage usage{};
        bool ended = false; // by itself: whatever it painted is in the queue by now
        bool missed = false; // a window was mapped before it could be watched
        while (!run.ok && !missed && msSince(start, Clock::now()) < 20000) {
            if (!XPending(display_)) {
                if (ended)
                    break;
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, 5);
                if (wait4(pid, &status, WNOHANG, &usage) == pid) {
                    ended = true;
                    XSync(display_, False);
                }
                continue;
            }
            XEvent e;
            XNextEvent(display_, &e);
            const Clock::time_point now = Clock::now();
            if (e.type == CreateNotify && e.xcreatewindow.parent == root_) {
                // A new top-level window: the program's, or the window manager's frame.
                const Window w = e.xcreatewindow.window;
                XSelectInput(display_, w, StructureNotifyMask | ExposureMask | PropertyChangeMask);
                missed |= !adoptIfOurs(w, pid, windows);
            } else if (e.type == PropertyNotify && e.xproperty.atom == pidAtom_) {
                missed |= !adoptIfOurs(e.xproperty.window, pid, windows);
            } else if (e.type == MapNotify && contains(windows, e.xmap.window)) {
                if (run.mapMs == 0) {
                    run.mapMs = msSince(start, now);
                    run.mapPeakMiB = peakNow(pid);
                }
            } else if (e.type == Expose && contains(windows, e.xexpose.window)) {
                if (run.exposeMs == 0)
                    run.exposeMs = msSince(start, now);
            } else if (e.type == damageEvent_ + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                if (contains(windows, d.drawable) && run.mapMs > 0) {
                    run.paintMs = msSince(start, now);
                    run.ok = true;
                }
            }
        }

        if (!ended) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
        }
        run.peakMiB = usage.ru_maxrss / 1024.0;
        if (!run.ok)
            std::fprintf(stderr, "startup: %s showed no painted window\n", program.c_str());
        return run;
    }

private:
    [[noreturn]] static void fail(const char* why)
    {
        std::fprintf(stderr, "startup: %s\n", why);
        std::exit(1);
    }

    static bool contains(const std::vector<Window>& v, Window w) { return std::find(v.begin(), v.end(), w) != v.end(); }

    // Watches w's painting when the program's process owns it (_NET_WM_PID,
    // which Qt sets as it creates the window, before mapping it). False when
    // the window was mapped before it could be watched: the run does not count.
    bool adoptIfOurs(Window w, pid_t pid, std::vector<Window>& windows)
    {
        if (contains(windows, w))
            return true;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long owner = 0;
        if (XGetWindowProperty(display_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data)
                == Success
            && count == 1 && format == 32)
            owner = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        XWindowAttributes a;
        if (owner != pid || !XGetWindowAttributes(display_, w, &a) || a.c_class != InputOutput)
            return true;
        if (a.map_state != IsUnmapped) {
            std::fprintf(stderr, "startup: window 0x%lx was mapped before it was watched\n", w);
            return false;
        }
        XDamageCreate(display_, w, XDamageReportNonEmpty);
        windows.push_back(w);
        return true;
    }

    Window managerWindow()
    {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(display_, root_, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data)
                == Success
            && count == 1)
            w = *reinterpret_cast<Window*>(data);
        if (data)
            XFree(data);
        if (!w)
            fail("no window manager runs on the private display");
        return w;
    }

    // Forgets what the previous program left behind (its windows' destruction).
    void drain()
    {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    Atom pidAtom_ = None;
    int damageEvent_ = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    if (p >= 100)
        return v.back();
    // The nearest rank.
    const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
    return v[std::max<std::size_t>(rank, 1) - 1];
}
double median(const std::vector<double>& v)
{
    if (v.empty())
        return 0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// A session bus of the benchmark's own, ended by its process id.
class SessionBus {
public:
    SessionBus()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                   ("--print-address=" + fd).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string address;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            address += c;
        close(fds[0]);
        if (address.empty()) {
            stop();
            return;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        running_ = true;
    }
    ~SessionBus() { stop(); }
    bool running() const { return running_; }

private:
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }
    pid_t pid_ = 0;
    bool running_ = false;
};

// Threads that keep cores busy while they live.
class Load {
public:
    explicit Load(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~Load()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KESTRUNE MINIMAL [ROUNDS] [PAUSE_MS]\n", argv[0]);
        return 2;
    }
    const std::string programs[2] = {std::filesystem::absolute(argv[1]), std::filesystem::absolute(argv[2])};
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 21;
    const int pauseMs = argc > 4 ? std::atoi(argv[4]) : 300;
    constexpr int kWarmUp = 1;
    const unsigned busy = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);

    // Both start where Kestrune would: a folder of their own, nothing in it.
    std::string folderName = (std::filesystem::temp_directory_path() / "kestrune-bench-startup-XXXXXX").string();
    if (!mkdtemp(folderName.data()))
        return 1;
    const std::filesystem::path folder = folderName;

    kestrune::testing::XServer server;
    if (const std::string problem = server.start(true); !problem.empty()) {
        std::fprintf(stderr, "startup: %s\n", problem.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("NO_AT_BRIDGE");
    SessionBus bus;
    std::fprintf(stderr, "startup: %s\n",
                 bus.running() ? "a session bus of its own runs (dbus-daemon)"
                               : "no dbus-daemon: the programs run without a session bus");

    // A round's pair: [0] Kestrune, [1] the minimal program.
    struct Pair {
        Run run[2];
    };
    std::vector<Pair> results[2]; // [0] the machine as it is, [1] with busy threads
    {
        Watcher watcher;
        for (int phase = 0; phase < 2; ++phase) {
            std::unique_ptr<Load> load = phase == 1 ? std::make_unique<Load>(busy) : nullptr;
            for (int i = 0; i < kWarmUp + rounds; ++i) {
                Pair pair;
                bool ok = true;
                for (int p = 0; p < 2; ++p) {
                    // Alternate which of the two goes first in each round.
                    const int which = (i % 2) ? 1 - p : p;
                    Run run;
                    for (int attempt = 0; attempt < 3 && !run.ok; ++attempt) {
                        run = watcher.measure(programs[which], folder);
                        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                    }
                    pair.run[which] = run;
                    ok = ok && run.ok;
                }
                if (i >= kWarmUp && ok)
                    results[phase].push_back(pair);
            }
        }
    }
    server.stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    using kestrune::bench::Row;
    const char* phaseName[2] = {"", ", busy machine"};
    for (int phase = 0; phase < 2; ++phase) {
        const std::vector<Pair>& pairs = results[phase];
        if (pairs.size() < static_cast<std::size_t>(rounds)) {
            std::fprintf(stderr, "startup: only %zu of %d rounds%s counted\n", pairs.size(), rounds, phaseName[phase]);
            return 1;
        }
        auto values = [&](int which, double Run::*field) {
            std::vector<double> v;
            for (const Pair& p : pairs)
                v.push_back(p.run[which].*field);
            return v;
        };
        auto ratios = [&](double Run::*field) {
            std::vector<double> v;
            for (const Pair& p : pairs)
                v.push_back(p.run[0].*field / p.run[1].*field);
            return v;
        };
        for (int which = 0; which < 2; ++which)
            std::fprintf(stderr,
                         "startup%s: %s: %zu runs, median map %.1f ms, expose %.1f ms, paint %.1f ms, peak RSS at "
                         "the map %.1f MiB, at the paint %.1f MiB\n",
                         phaseName[phase], programs[which].c_str(), pairs.size(), median(values(which, &Run::mapMs)),
                         median(values(which, &Run::exposeMs)), median(values(which, &Run::paintMs)),
                         median(values(which, &Run::mapPeakMiB)), median(values(which, &Run::peakMiB)));
        auto row = [&](const std::string& figure, const char* unit, double Run::*field) {
            const std::vector<double> r = ratios(field);
            char note[160];
            std::snprintf(note, sizeof note,
                          "%zu rounds in turns; ratio per round, p95: median %.2f, p95 %.2f, worst %.2f", pairs.size(),
                          median(r), percentile(r, 95), percentile(r, 100));
            for (double x : r)
                std::fprintf(stderr, "%.3f ", x);
            std::fprintf(stderr, ": %s%s, ratios per round\n", figure.c_str(), phaseName[phase]);
            Row out {figure + phaseName[phase],
                     unit,
                     percentile(values(0, field), 95),
                     percentile(values(1, field), 95),
                     "minimal Qt window",
                     Row::Ratio,
                     1.10,
                     note};
            out.ratio = percentile(r, 95);
            kestrune::bench::printRow(out);
        };
        row("Start-up to the splash's first pixels", "ms", &Run::paintMs);
        row("Start-up to the splash's mapping", "ms", &Run::mapMs);
        if (phase == 0) {
            row("Peak RSS at the splash's mapping", "MiB", &Run::mapPeakMiB);
            row("Peak RSS at its first pixels", "MiB", &Run::peakMiB);
        }
    }
    return 0;
}
