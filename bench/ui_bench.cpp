// Kestrune's own windows, driven as the user drives them, on Qt's offscreen
// platform, each beside the plainest way to do the same job:
//
// - "here" to the game's first instruction of main: the mouse press is sent
//   first, the clock read, then the release, whose handler starts the game; the
//   game writes the monotonic clock at the top of its main. The game is a tiny
//   C program, and the reference is a bare label of a Qt program whose release
//   handler starts the same program with posix_spawn, in turns with Kestrune.
//   Also with the Qt stand-in game, against posix_spawn alone.
// (The lists and the viewer are measured through the real program, by
// answer_bench.cpp.)
//
// Google Benchmark runs each as repetitions of one iteration with manual time;
// the rows judge the 95th percentile of the launches (the peer's likewise) and
// go to standard output.

#include "app/program.h"
#include "bench/rows.h"
#include "core/game_folder_store.h"
#include "decor/geometry.h"
#include "platform/helper_process.h"
#include "platform/launcher.h"
#include "windows/main/folder_list.h"
#include "windows/main/main_window.h"
#include "windows/main/options_page.h"
#include "windows/main/run_page.h"
#include "windows/main/setup_page.h"
#include "windows/main/tab_control.h"
#include "windows/secondary/config_viewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrune::windows;

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Folders {
    fs::path root; // the current directory while the main window runs
    fs::path game; // a small game folder: the stand-in as sw.exe
    fs::path tiny; // a game folder with the tiny C program as sw.exe
};
Folders folders;

QString withSeparator(const fs::path& p) { return QString::fromStdString(p.string()) + QDir::separator(); }

void makeFolders()
{
    std::string name = (fs::temp_directory_path() / "kestrune-bench-ui-XXXXXX").string();
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    folders.root = name;
    folders.game = folders.root / "game";
    folders.tiny = folders.root / "tiny";
    for (const fs::path& p : {folders.game, folders.tiny})
        fs::create_directories(p);

    fs::copy_file(KESTRUNE_STANDIN, folders.game / "sw.exe");
    fs::copy_file(KESTRUNE_TINY_CHILD, folders.tiny / "sw.exe");
    for (const char* map : {"e1l1.map", "E1L2.MAP"})
        std::ofstream(folders.game / map) << "map";
    std::ofstream(folders.game / "sw.cfg") << "[Setup]\r\n";
    kestrune::storeGameFolder(folders.root / kestrune::kConfigFileName,
                              kestrune::NativePath(withSeparator(folders.game).toStdString()));
    // A game folder is not written while it is browsed: what was just made goes
    // to the disk now, not in the middle of the measurements.
    ::sync();
    fs::current_path(folders.root);
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits until each of the widgets has had a paint event, the event itself done.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::vector<QWidget*> widgets) : pending_(std::move(widgets))
    {
        for (QWidget* w : pending_)
            w->installEventFilter(this);
    }
    ~PaintWatch() override
    {
        for (QWidget* w : all_)
            w->removeEventFilter(this);
    }
    void wait()
    {
        QElapsedTimer t;
        t.start();
        while (!pending_.empty() && t.elapsed() < 30000)
            QCoreApplication::processEvents();
        if (!pending_.empty())
            std::cerr << "a widget was never painted\n";
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            std::erase(pending_, static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::vector<QWidget*> pending_;
    std::vector<QWidget*> all_ = pending_;
};

// Ticks every millisecond while the event loop runs; the longest gap between
// two ticks is the longest the windows did not answer.
class BlockProbe : public QObject {
public:
    BlockProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const Clock::time_point now = Clock::now();
            longest_ = std::max(longest_, msBetween(last_, now));
            last_ = now;
            ++ticks_;
        });
        last_ = Clock::now();
        timer_.start();
        pause(10);
        longest_ = 0;
    }
    // The longest gap, once the loop has ticked again after the work.
    double finish()
    {
        const int seen = ticks_;
        while (ticks_ < seen + 2)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
    int ticks_ = 0;
};

std::unique_ptr<Form1> theMainWindow; // ended before the application

Form1& mainWindow()
{
    if (!theMainWindow) {
        theMainWindow = std::make_unique<Form1>();
        theMainWindow->show();
        if (!QTest::qWaitForWindowExposed(theMainWindow.get()))
            std::cerr << "the main window was not exposed\n";
    }
    return *theMainWindow;
}

TabControl* tabs() { return mainWindow().findChild<TabControl*>(QStringLiteral("SSTab1")); }

// --- "here" to the game's main ---------------------------------------------

// The stand-ins add a line to one stamp file at each start, so that
// Kestrune's environment, which a start made ready before the click takes,
// stays the same from launch to launch.
fs::path stampFile;

// The stamp of the launch at line: the window's event loop runs meanwhile,
// as in the program: the click's checks and the start come back to it from
// workers.
std::int64_t readStamp(int line)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        std::ifstream in(stampFile);
        std::string text;
        int at = 0;
        while (std::getline(in, text) && in.good())
            if (at++ == line)
                return std::stoll(text);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::cerr << "the stand-in wrote no stamp " << line << " in " << stampFile << '\n';
    return 0;
}

// As a player does, the next click comes once the start is ready again
// (Kestrune makes it ready ahead), within two seconds.
void waitUntilReady(Form1& form)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000 && !form.launcher()->readyFor(form.game(), form.optionsPage()->launchOptions()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

int launchCount = 0;

// Every launch's figures, for the percentiles the rows are judged on.
std::map<std::string, std::vector<double>> launches;

// The line of the next launch's stamp.
int nextStamp() { return launchCount++; }

// Kestrune's launch is the benchmark's time; the same stand-in started with
// posix_spawn, in turns with it, is the counter reference_ms.
void BM_Launch(benchmark::State& state)
{
    Form1& form = mainWindow();
    tabs()->setCurrentIndex(0);
    QLabel* here = form.runPage()->here();
    const QPointF at(here->width() / 2.0, here->height() / 2.0);
    const std::string program = (folders.game / "sw.exe").string();

    auto clickHere = [&] {
        waitUntilReady(form);
        const int stamp = nextStamp();
        QMouseEvent press(QEvent::MouseButtonPress, at, here->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, here->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(here, &press);
        const std::int64_t clicked = nowNs();
        QApplication::sendEvent(here, &release);
        const std::int64_t started = readStamp(stamp);
        // The stand-ins end by themselves after a second; let this one get
        // going before the next launch, and let the window handle its events.
        pause(150);
        return (started - clicked) / 1e6;
    };
    auto spawn = [&] {
        const int stamp = nextStamp();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-level1"), nullptr};
        pid_t pid = 0;
        const std::int64_t clicked = nowNs();
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            return 0.0;
        const std::int64_t started = readStamp(stamp);
        pause(150);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return (started - clicked) / 1e6;
    };

    for (auto _ : state) {
        const bool kestruneFirst = launchCount % 4 == 0;
        double reference = kestruneFirst ? 0 : spawn();
        const double kestrune = clickHere();
        if (kestruneFirst)
            reference = spawn();
        state.SetIterationTime(kestrune / 1000);
        state.counters["reference_ms"] = reference;
        launches["Launch"].push_back(kestrune);
        launches["Launch-reference"].push_back(reference);
    }
}

// The reference for the launch: a bare label whose release handler does what
// a minimal Qt program does to start a program.
class SpawnLabel : public QLabel {
public:
    explicit SpawnLabel(std::string program) : QLabel(QStringLiteral("here")), program_(std::move(program)) {}
    pid_t spawned = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        char* argv[] = {program_.data(), const_cast<char*>("-level1"), nullptr};
        posix_spawn(&spawned, program_.c_str(), nullptr, nullptr, argv, environ);
    }

private:
    std::string program_;
};

// "here" with the tiny C program as the game, in turns with the bare label.
void BM_LaunchTiny(benchmark::State& state)
{
    Form1& form = mainWindow();
    tabs()->setCurrentIndex(0);
    const kestrune::NativePath previous = form.gamePath();
    form.setGame(kestrune::NativePath(withSeparator(folders.tiny).toStdString()), {});
    QLabel* here = form.runPage()->here();
    SpawnLabel bare((folders.tiny / "sw.exe").string());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        std::cerr << "the reference label was not exposed\n";

    auto click = [&](QLabel* label) {
        if (label != &bare)
            waitUntilReady(form);
        const int stamp = nextStamp();
        const QPointF at(label->width() / 2.0, label->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(label, &press);
        const std::int64_t clicked = nowNs();
        QApplication::sendEvent(label, &release);
        const std::int64_t started = readStamp(stamp);
        pause(30); // Kestrune hears the end and reaps its child meanwhile
        if (label == &bare && bare.spawned > 0)
            waitpid(bare.spawned, nullptr, 0);
        return (started - clicked) / 1e6;
    };

    for (auto _ : state) {
        const bool kestruneFirst = launchCount % 4 == 0;
        double reference = kestruneFirst ? 0 : click(&bare);
        const double kestrune = click(here);
        if (kestruneFirst)
            reference = click(&bare);
        state.SetIterationTime(kestrune / 1000);
        state.counters["reference_ms"] = reference;
        launches["LaunchTiny"].push_back(kestrune);
        launches["LaunchTiny-reference"].push_back(reference);
    }
    form.setGame(previous, {});
}

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Run> medians;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.aggregate_name == "median")
                medians[r.run_name.function_name] = r;
        ConsoleReporter::ReportRuns(runs);
    }
};

int repetitions(int usual)
{
    const char* quick = std::getenv("KESTRUNE_BENCH_QUICK");
    return quick && *quick ? std::max(3, usual / 5) : usual;
}

} // namespace

int main(int argc, char** argv)
{
    // The lists' helper processes are this program run again, before anything of Qt is made.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The stand-ins end by themselves and need no screen.
    setenv("KESTRUNE_STANDIN_SECONDS", "1", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();

    std::cerr << "Generating the folders...\n";
    makeFolders();
    stampFile = folders.root / "stamps";
    fs::remove(stampFile);
    setenv("KESTRUNE_STANDIN_STAMP", stampFile.c_str(), 1);

    auto add = [](const char* name, void (*fn)(benchmark::State&), int reps) {
        benchmark::RegisterBenchmark(name, fn)
            ->Iterations(1)
            ->Repetitions(repetitions(reps))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->ReportAggregatesOnly(true);
    };
    add("LaunchTiny", BM_LaunchTiny, 40);
    add("Launch", BM_Launch, 20);

    Collector collector;
    collector.SetOutputStream(&std::cerr);
    collector.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&collector);

    // The nearest-rank percentile of a benchmark's launches.
    auto percentile = [&](const std::string& name, double p) {
        std::vector<double> v = launches[name];
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        const auto rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
        return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
    };
    auto note = [&](const std::string& name) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%zu launches each, in turns, p95: median %.2f, p95 %.2f, worst %.2f (peer: p95 %.2f)",
                      launches[name].size(), percentile(name, 50), percentile(name, 95), percentile(name, 100),
                      percentile(name + "-reference", 95));
        return std::string(text);
    };

    using kestrune::bench::printRow;
    using kestrune::bench::Row;
    printRow({"\"here\" to a tiny C game's main", "ms", percentile("LaunchTiny", 95),
              percentile("LaunchTiny-reference", 95), "Qt label, posix_spawn", Row::Within, 1, note("LaunchTiny")});
    printRow({"\"here\" to the Qt stand-in's main", "ms", percentile("Launch", 95), percentile("Launch-reference", 95),
              "posix_spawn", Row::Below, 5, note("Launch")});

    theMainWindow.reset();
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(folders.root, ec);
    benchmark::Shutdown();
    return 0;
}
