// The CPU Kestrune uses while a game it started shows no window yet (a game
// that loads, a first Wine start): the main window runs on a private Xvfb
// with openbox, a click on "here" starts the stand-in game, whose window
// comes only after kWindowAfterSeconds. From one second after the click
// until a second before the window, the process's CPU time (user and system,
// getrusage) is read against the wall clock. The reference is the same main
// window over the same time with no game started. Afterwards the game's
// window must have been found, or the figure does not count.
//
//   kestrune_bench_watch RUNS

#include "app/program.h"
#include "platform/helper_process.h"
#include "bench/rows.h"
#include "platform/activation_watch.h"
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

constexpr int kWindowAfterSeconds = 8;
constexpr int kMeasuredMs = (kWindowAfterSeconds - 2) * 1000;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Per cent of one CPU over the next kMeasuredMs, the event loop running (a
// plain one: QTest::qWait would wake every 10 ms).
double cpuPercentMeanwhile()
{
    QElapsedTimer wall;
    const double before = cpuSeconds();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(kMeasuredMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The lists' helper processes are this program run again, before anything of Qt is made.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    kestrune::testing::XServer server;
    if (const std::string error = server.start(true); !error.empty()) {
        std::cerr << "skipped: " << error << '\n';
        return 1;
    }
    char name[] = "/tmp/kestrune-bench-watch-XXXXXX";
    if (!mkdtemp(name)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = name;
    const fs::path game = root / "game";
    fs::create_directories(game);
    fs::copy_file(KESTRUNE_STANDIN, game / "sw.exe");
    fs::current_path(root);
    std::ofstream(root / "Kestrune.cfg", std::ios::binary) << '"' << game.string() << "/\"\r\n";
    setenv("KESTRUNE_STANDIN_DELAY", std::to_string(kWindowAfterSeconds).c_str(), 1);
    setenv("KESTRUNE_STANDIN_SECONDS", std::to_string(kWindowAfterSeconds + 2).c_str(), 1);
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

    std::vector<double> watching;
    std::vector<double> idle;
    int activated = 0;
    for (int run = 0; run < runs; ++run) {
        idle.push_back(cpuPercentMeanwhile());

        QLabel* here = form.runPage()->here();
        const QPointF at(here->width() / 2.0, here->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, here->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, here->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(here, &press);
        QApplication::sendEvent(here, &release);
        kestrune::platform::ActivationWatch* watch = form.launcher()->activationWatch();
        bool found = false;
        QObject::connect(watch, &kestrune::platform::ActivationWatch::finished, &form,
                         [&found](kestrune::platform::Activation a) { found = a == kestrune::platform::Activation::Activated; },
                         Qt::SingleShotConnection);
        QTest::qWait(1000);
        if (!watch->isWatching()) {
            std::cerr << "the watch ended before the game's window came\n";
            return 1;
        }
        watching.push_back(cpuPercentMeanwhile());
        (void)QTest::qWaitFor([&] { return !watch->isWatching(); }, 10000); // found tells
        activated += found ? 1 : 0;
        std::cerr << "run " << run + 1 << ": " << watching.back() << " % watching, " << idle.back() << " % idle, window "
                  << (found ? "found" : "NOT found") << '\n';
        QTest::qWait(2500); // the stand-in ends
    }

    using kestrune::bench::Row;
    const bool allFound = activated == runs;
    char precise[96];
    std::snprintf(precise, sizeof precise, " (%.4f against %.4f)", median(watching), median(idle));
    Row row{"CPU while the game shows no window", "% of a CPU", allFound ? median(watching) : -1, median(idle),
            "the idle window", Row::Below, 1,
            std::to_string(runs) + " launches, " + std::to_string(kMeasuredMs / 1000) + " s each, median" + precise
                + (allFound ? "" : "; a window was NOT found")};
    row.zeroIsMeasured = true;
    kestrune::bench::printRow(row);
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
    return allFound ? 0 : 1;
}
