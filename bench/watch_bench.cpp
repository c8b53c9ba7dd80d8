// The CPU Kestrune uses while it watches a game it started: the main window
// runs on a private Xvfb with openbox, a click on "here" starts the stand-in
// game, whose window comes only a second after the first span. Two spans are
// measured: from one second after the click until a second before the window
// (a game that loads, a first Wine start), and, the watch following the game's
// windows for the game's whole time, the same length from one second after
// the window came. In each the process's CPU time (user and system,
// getrusage) is read against the wall clock. The reference is the same main
// window over the same time with no game started, before the click. The
// game's window must have been brought to the front, or the figures do not
// count.
//
// Each span is SECONDS long (60), in 15 slices; the rows judge the worst
// slice and give the whole span's figure beside it.
//
//   kestrune_bench_watch [SECONDS]

#include "app/program.h"
#include "bench/rows.h"
#include "platform/activation_watch.h"
#include "platform/helper_process.h"
#include "platform/launcher.h"
#include "windows/main/main_window.h"
#include "windows/main/run_page.h"
#include "xserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include <sys/resource.h>

using namespace kestrune::windows;

namespace fs = std::filesystem;

namespace {

constexpr int kSlices = 15;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Per cent of one CPU in each of kSlices slices of sliceMs, one after the
// other, the event loop running (a plain one: QTest::qWait would wake every
// 10 ms).
struct Span {
    std::vector<double> slices;
    double whole = 0; // over the whole span
};
Span cpuPercentMeanwhile(int sliceMs)
{
    Span span;
    QElapsedTimer wall;
    wall.start();
    const double start = cpuSeconds();
    double before = start;
    qint64 sliceStart = wall.nsecsElapsed();
    for (int i = 0; i < kSlices; ++i) {
        QEventLoop loop;
        QTimer::singleShot(sliceMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const double now = cpuSeconds();
        const qint64 at = wall.nsecsElapsed();
        span.slices.push_back(100.0 * (now - before) / ((at - sliceStart) / 1e9));
        before = now;
        sliceStart = at;
    }
    span.whole = 100.0 * (cpuSeconds() - start) / (wall.nsecsElapsed() / 1e9);
    return span;
}

double worst(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

} // namespace

int main(int argc, char** argv)
{
    // The lists' helper processes are this program run again, before anything of Qt is made.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    const int seconds = argc > 1 ? std::max(kSlices, std::atoi(argv[1])) : 60;
    const int sliceMs = seconds * 1000 / kSlices;
    // The game's window comes a second after the span that waits for it, and
    // the game ends 3 seconds after the span with its window shown.
    const int windowAfterSeconds = 1 + seconds + 1;
    const int gameSeconds = windowAfterSeconds + 1 + seconds + 3;
    kestrune::testing::XServer server;
    if (const std::string error = server.start(true); !error.empty()) {
        std::cerr << "skipped: " << error << '\n';
        return 1;
    }
    std::string name = (fs::temp_directory_path() / "kestrune-bench-watch-XXXXXX").string();
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = name;
    const fs::path game = root / "game";
    fs::create_directories(game);
    fs::copy_file(KESTRUNE_STANDIN, game / "sw.exe");
    fs::current_path(root);
    std::ofstream(root / "Kestrune.cfg", std::ios::binary) << '"' << game.string() << "/\"\r\n";
    setenv("KESTRUNE_STANDIN_DELAY", std::to_string(windowAfterSeconds).c_str(), 1);
    setenv("KESTRUNE_STANDIN_SECONDS", std::to_string(gameSeconds).c_str(), 1);
    if (!std::getenv("KESTRUNE_BENCH_VERBOSE"))
        setenv("QT_LOGGING_RULES", "*=false", 1);

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::cerr << "the main window did not show\n";
        return 1;
    }
    QTest::qWait(500);

    const Span idle = cpuPercentMeanwhile(sliceMs);

    QLabel* here = form.runPage()->here();
    const QPointF at(here->width() / 2.0, here->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, here->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, here->mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(here, &press);
    QApplication::sendEvent(here, &release);
    kestrune::platform::ActivationWatch* watch = form.launcher()->activationWatch();
    bool found = false;
    QObject::connect(
        watch, &kestrune::platform::ActivationWatch::finished, &form,
        [&found](kestrune::platform::Activation a) { found = a == kestrune::platform::Activation::Activated; },
        Qt::SingleShotConnection);
    QTest::qWait(1000);
    if (!watch->isWatching() || watch->activations() > 0) {
        std::cerr << "the watch ended, or found a window, before the game's window came\n";
        return 1;
    }
    const Span watching = cpuPercentMeanwhile(sliceMs);
    if (!QTest::qWaitFor([&] { return watch->activations() > 0; }, 10000)) {
        std::cerr << "the game's window was not brought to the front\n";
        return 1;
    }
    QTest::qWait(1000);
    if (!watch->isWatching()) {
        std::cerr << "the watch ended while the game runs\n";
        return 1;
    }
    const Span shown = cpuPercentMeanwhile(sliceMs);
    (void)QTest::qWaitFor([&] { return !watch->isWatching(); }, 15000); // the game ends; found tells
    std::cerr << "watching " << watching.whole << " %, with the window shown " << shown.whole << " %, idle "
              << idle.whole << " %, window " << (found ? "found" : "NOT found") << '\n';

    using kestrune::bench::Row;
    auto row = [&](const char* figure, const Span& span) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "one launch: %d s in %d slices of %d s, worst; the whole %d s: %.4f against %.4f", seconds,
                      kSlices, sliceMs / 1000, seconds, span.whole, idle.whole);
        Row r {figure,
               "% of a CPU",
               found ? worst(span.slices) : -1,
               worst(idle.slices),
               "the idle window",
               Row::Below,
               1,
               std::string(note) + (found ? "" : "; the window was NOT found")};
        r.zeroIsMeasured = true;
        kestrune::bench::printRow(r);
    };
    row("CPU while the game shows no window", watching);
    row("CPU while the game's window is shown", shown);
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
    return found ? 0 : 1;
}
