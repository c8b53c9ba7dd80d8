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
// Runs alternate between the two programs, with a pause between runs, so that
// neither gets a warmer machine than the other.
//
//   kestrune_bench_startup KESTRUNE MINIMAL [RUNS] [PAUSE_MS] > rows.tsv

#include "bench/rows.h"
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    double peakMiB = 0;  // ru_maxrss
};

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
                if (run.mapMs == 0)
                    run.mapMs = msSince(start, now);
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

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KESTRUNE MINIMAL [RUNS] [PAUSE_MS]\n", argv[0]);
        return 2;
    }
    const std::string programs[2] = {std::filesystem::absolute(argv[1]), std::filesystem::absolute(argv[2])};
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    const int pauseMs = argc > 4 ? std::atoi(argv[4]) : 300;
    constexpr int kWarmUp = 2;

    // Both start where Kestrune would: a folder of their own, nothing in it.
    char folderName[] = "/tmp/kestrune-bench-startup-XXXXXX";
    if (!mkdtemp(folderName))
        return 1;
    const std::filesystem::path folder = folderName;

    kestrune::testing::XServer server;
    if (const std::string problem = server.start(true); !problem.empty()) {
        std::fprintf(stderr, "startup: %s\n", problem.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    std::vector<Run> results[2];
    {
        Watcher watcher;
        for (int i = 0; i < kWarmUp + runs; ++i) {
            for (int p = 0; p < 2; ++p) {
                // Alternate which of the two goes first in each pair.
                const int which = (i % 2) ? 1 - p : p;
                Run run;
                for (int attempt = 0; attempt < 3 && !run.ok; ++attempt) {
                    run = watcher.measure(programs[which], folder);
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                }
                if (i >= kWarmUp && run.ok)
                    results[which].push_back(run);
            }
        }
    }
    server.stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    auto figure = [&](int which, double Run::*field) {
        std::vector<double> v;
        for (const Run& r : results[which])
            v.push_back(r.*field);
        return median(v);
    };
    for (int which = 0; which < 2; ++which) {
        std::fprintf(stderr, "startup: %s: %zu runs, median map %.1f ms, expose %.1f ms, paint %.1f ms, peak RSS %.1f MiB\n",
                     programs[which].c_str(), results[which].size(), figure(which, &Run::mapMs),
                     figure(which, &Run::exposeMs), figure(which, &Run::paintMs), figure(which, &Run::peakMiB));
        if (results[which].size() < static_cast<std::size_t>(runs))
            return 1;
    }

    using kestrune::bench::Row;
    kestrune::bench::printRow(Row{"Start-up to first paint of the splash", "ms", figure(0, &Run::paintMs),
                                  figure(1, &Run::paintMs), "minimal Qt window", Row::Ratio, 1.15,
                                  std::to_string(runs) + " runs each, median"});
    kestrune::bench::printRow(Row{"Peak RSS at first paint", "MiB", figure(0, &Run::peakMiB),
                                  figure(1, &Run::peakMiB), "minimal Qt window", Row::Ratio, 1.2,
                                  std::to_string(runs) + " runs each, median"});
    return 0;
}
