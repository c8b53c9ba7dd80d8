#include "platform/game_watch.h"

#include "core/ascii.h"
#include "core/utf8.h"
#include "platform/helper_job.h"
#include "platform/launcher_jobs.h"
#include "platform/off_thread.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#else
#include <QSocketNotifier>
#endif

namespace kestrune::platform {

namespace fs = std::filesystem;

struct GameWatch::Game {
    Child child;
    QString shown;
    QString ownLog;
    fs::file_time_type startedAt;
    QElapsedTimer clock;
    std::unique_ptr<QObject> notifier;
    // Set once the watch of the own log is over, or not wanted any more: the
    // game has ended, or the watch itself is going.
    std::shared_ptr<std::atomic<bool>> logWatchOver;
    bool toldFailure = false; // failedWhileRunning said it
};

namespace {

// Whether a file last written at written was written since (some file
// systems keep whole seconds only).
bool writtenSince(fs::file_time_type written, fs::file_time_type since)
{
    return written + std::chrono::seconds(1) >= since;
}

// The last lines (up to count, blank ones left out) of file when it was
// written at or after since; none otherwise.
std::vector<std::string> lastLinesSince(const fs::path& file, fs::file_time_type since, std::size_t count)
{
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(file, ec);
    if (ec || !writtenSince(written, since))
        return {};
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size <= 0)
        return {};
    const std::streamoff from = std::max<std::streamoff>(0, size - static_cast<std::streamoff>(kLogTail));
    std::string bytes(static_cast<std::size_t>(size - from), '\0');
    in.seekg(from);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return lastLines(bytes, from > 0, count);
}

// Whether file holds a fatal error line (isFatalLogLine) from offset
// checked on; checked moves on to the end of the last whole line read, so
// that each line is looked at once it is whole (and a last one without its
// line break at each look). At most the last MiB is read.
bool fatalLineSince(const fs::path& file, std::uintmax_t& checked)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    const auto from = static_cast<std::streamoff>(checked);
    if (!in || size <= from)
        return false;
    constexpr std::streamoff kMost = 1024 * 1024;
    const std::streamoff start = std::max(from, size - kMost);
    std::string bytes(static_cast<std::size_t>(size - start), '\0');
    in.seekg(start);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t first = 0;
    if (start > from) // begin at a whole line
        first = std::min(bytes.size(), bytes.find('\n') + 1);
    const std::string_view text(bytes);
    for (std::size_t at = first; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (isFatalLogLine(text.substr(at, end - at)))
            return true;
        at = end + 1;
    }
    const std::size_t whole = text.rfind('\n');
    if (whole != std::string_view::npos && whole >= first)
        checked = static_cast<std::uintmax_t>(start) + whole + 1;
    return false;
}

constexpr std::size_t kOwnLogLines = 8;

// The part of the message that shows lines of the program's own log.
QString ownLogLines(const QString& ownLog, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return {};
    QString text = QStringLiteral("\n\nThe last lines of its own log, %1:\n").arg(ownLog);
    for (const std::string& line : lines)
        text += QLatin1Char('\n') + QString::fromStdString(line);
    return text;
}

// failure, with the last lines of the program's own log, read in a helper:
// a log whose file system does not answer is said so.
QString withOwnLog(const QString& failure, const QString& ownLog, fs::file_time_type startedAt)
{
    const JobAnswer answer = runJobApart("own-log",
                                         JobWriter()
                                             .text(ownLog.toStdString())
                                             .number(static_cast<std::int64_t>(startedAt.time_since_epoch().count()))
                                             .number(static_cast<std::int64_t>(kOwnLogLines))
                                             .take());
    if (answer.outcome == JobAnswer::NoAnswer)
        return failure
            + QStringLiteral("\n\nKestrune could not read its own log, %1: its file system does not answer.")
                  .arg(ownLog);
    std::vector<std::string> lines;
    if (answer.done()) {
        try {
            JobReader in(answer.result);
            lines = in.texts();
        } catch (const std::exception&) {
        }
    }
    return failure + ownLogLines(ownLog, lines);
}

} // namespace

bool isFatalLogLine(std::string_view line)
{
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
    if (lower.find("fatalerror") != std::string::npos
        || lower.find("execution could not continue") != std::string::npos)
        return true;
    constexpr std::string_view phrase = "fatal error";
    for (std::size_t at = lower.find(phrase); at != std::string::npos; at = lower.find(phrase, at + 1)) {
        const std::size_t after = at + phrase.size();
        const bool startsAWord
            = at == 0 || (!isAsciiAlnum(lower[at - 1]) && lower[at - 1] != '-' && lower[at - 1] != '_');
        const bool endsAWord = after == lower.size() || !isAsciiAlnum(lower[after]);
        if (startsAWord && endsAWord)
            return true;
    }
    return false;
}

JobFields ownLogJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const fs::path file = pathFromUtf8(in.text());
    const fs::file_time_type since {fs::file_time_type::duration(in.number())};
    const auto count = static_cast<std::size_t>(in.number());
    note(pathToUtf8(file));
    return JobWriter().texts(lastLinesSince(file, since, count)).take();
}

JobFields ownLogWatchJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const fs::path file = pathFromUtf8(in.text());
    const fs::file_time_type since {fs::file_time_type::duration(in.number())};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(in.number());
    const auto count = static_cast<std::size_t>(in.number());
    const std::string where = pathToUtf8(file);
    // The program writes its log anew at each start: once written since the
    // start, the whole file is this start's.
    std::uintmax_t checked = 0;
    std::optional<std::pair<std::uintmax_t, fs::file_time_type>> seen;
    for (;;) {
        note(where); // at each look, so that the caller hears the helper is still there
        std::error_code sizeError;
        std::error_code timeError;
        const std::uintmax_t size = fs::file_size(file, sizeError);
        const fs::file_time_type written = fs::last_write_time(file, timeError);
        if (!sizeError && !timeError && writtenSince(written, since) && seen != std::pair(size, written)) {
            seen = std::pair(size, written);
            if (size < checked) // written anew once more
                checked = 0;
            if (fatalLineSince(file, checked))
                return JobWriter().flag(true).texts(lastLinesSince(file, since, count)).take();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return JobWriter().flag(false).take();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(GameWatch::kLogLookMs)));
    }
}

GameWatch::GameWatch(QObject* parent) : QObject(parent) { }

GameWatch::~GameWatch()
{
    for (const std::unique_ptr<Game>& game : games_)
        if (game->logWatchOver)
            game->logWatchOver->store(true);
}

int GameWatch::watchingLogs() const
{
    return static_cast<int>(std::count_if(games_.begin(), games_.end(), [](const std::unique_ptr<Game>& game) {
        return game->logWatchOver && !game->logWatchOver->load();
    }));
}

void GameWatch::watch(Child child, const QString& shown, const QString& ownLog)
{
    auto game = std::make_unique<Game>();
    game->child = std::move(child);
    game->shown = shown;
    game->ownLog = ownLog;
    game->startedAt = fs::file_time_type::clock::now();
    game->clock.start();
    Game* g = game.get();
    const std::intptr_t handle = g->child.endHandle();
#ifdef Q_OS_WIN
    if (handle != -1) {
        auto* notifier = new QWinEventNotifier(reinterpret_cast<HANDLE>(handle));
        connect(notifier, &QWinEventNotifier::activated, this, [this, g] { check(g); });
        g->notifier.reset(notifier);
    }
#else
    if (handle >= 0) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read);
        connect(notifier, &QSocketNotifier::activated, this, [this, g] { check(g); });
        g->notifier.reset(notifier);
    }
#endif
    if (!g->notifier) { // a system without such handles: asked from time to time
        auto* timer = new QTimer;
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, [this, g] { check(g); });
        timer->start();
        g->notifier.reset(timer);
    }
    games_.push_back(std::move(game));
    if (!ownLog.isEmpty())
        watchOwnLog(g);
}

void GameWatch::watchOwnLog(Game* game)
{
    auto over = std::make_shared<std::atomic<bool>>(false);
    game->logWatchOver = over;
    const JobFields request = JobWriter()
                                  .text(game->ownLog.toStdString())
                                  .number(static_cast<std::int64_t>(game->startedAt.time_since_epoch().count()))
                                  .number(kEarlyMs)
                                  .number(static_cast<std::int64_t>(kOwnLogLines))
                                  .take();
    // The helper looks at the log for the early window; a game that ends
    // first, or a watch that goes, stops the wait and so the helper. A log
    // whose file system does not answer leaves the helper silent, and the
    // watch ends without a word: the early failure says so, if there is one.
    whenReady(
        this, offThread<JobAnswer>([request, over] {
            return runJobApart("own-log-watch", request, [over] { return over->load(); });
        }),
        [this, game, over](const JobAnswer& answer) {
            if (over->exchange(true)) // the game has ended: the early failure is told, if any
                return;
            std::vector<std::string> lines;
            try {
                JobReader in(answer.result);
                if (!answer.done() || !in.flag())
                    return;
                lines = in.texts();
            } catch (const std::exception&) {
                return;
            }
            game->toldFailure = true;
            const std::string what = "stopped on a fatal error " + whenInWords(double(game->clock.elapsed()) / 1000.0)
                + ". It shows the error in a box of its own and runs until that box is closed";
            emit failedWhileRunning(game->child.pid(),
                                    QString::fromStdString(failureMessage(game->shown.toStdString(), what, game->child))
                                        + ownLogLines(game->ownLog, lines));
        });
}

void GameWatch::check(Game* game)
{
    const std::optional<Ending> ending = game->child.ending();
    if (!ending)
        return;
    const qint64 ms = game->clock.elapsed();
    const qint64 pid = game->child.pid();
    if (game->logWatchOver)
        game->logWatchOver->store(true);
    QString failure;
    if (ending->failed() && ms < kEarlyMs && !game->toldFailure)
        failure = QString::fromStdString(
            earlyFailureMessage(game->shown.toStdString(), *ending, double(ms) / 1000.0, game->child));
    // The notifier is in the middle of its signal: it stops now (before its
    // handle is closed) and goes once that signal is done.
    QObject* notifier = game->notifier.release();
#ifdef Q_OS_WIN
    if (auto* n = qobject_cast<QWinEventNotifier*>(notifier))
        n->setEnabled(false);
#else
    if (auto* n = qobject_cast<QSocketNotifier*>(notifier))
        n->setEnabled(false);
#endif
    if (auto* timer = qobject_cast<QTimer*>(notifier))
        timer->stop();
    notifier->disconnect(this);
    notifier->deleteLater();
    const QString ownLog = game->ownLog;
    const fs::file_time_type startedAt = game->startedAt;
    std::erase_if(games_, [game](const std::unique_ptr<Game>& g) { return g.get() == game; });
    if (failure.isEmpty() || ownLog.isEmpty()) {
        emit ended(pid, failure);
        return;
    }
    // The program's own log is read off the window's thread, then told.
    whenReady(this, offThread<QString>([failure, ownLog, startedAt] { return withOwnLog(failure, ownLog, startedAt); }),
              [this, pid](const QString& message) { emit ended(pid, message); });
}

} // namespace kestrune::platform
