#include "platform/game_watch.h"

#include "core/utf8.h"
#include "platform/helper_job.h"
#include "platform/launcher_jobs.h"
#include "platform/off_thread.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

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
};

namespace {

// The last lines (up to count, blank ones left out) of file when it was
// written at or after since; none otherwise.
std::vector<std::string> lastLinesSince(const fs::path& file, fs::file_time_type since, std::size_t count)
{
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(file, ec);
    // Some file systems keep whole seconds only.
    if (ec || written + std::chrono::seconds(1) < since)
        return {};
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    constexpr std::streamoff kTail = 16 * 1024;
    const std::streamoff size = in.tellg();
    if (!in || size <= 0)
        return {};
    const std::streamoff from = std::max<std::streamoff>(0, size - kTail);
    std::string bytes(static_cast<std::size_t>(size - from), '\0');
    in.seekg(from);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (from > 0) // begin at a whole line
        bytes.erase(0, std::min(bytes.size(), bytes.find('\n') + 1));
    std::vector<std::string> lines;
    const std::string text = decodeText(bytes);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

constexpr std::size_t kOwnLogLines = 8;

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
            + QStringLiteral("\n\nKestrune could not read its own log, %1: its file system does not answer.").arg(ownLog);
    std::vector<std::string> lines;
    if (answer.done()) {
        try {
            JobReader in(answer.result);
            lines = in.texts();
        } catch (const std::exception&) {
        }
    }
    QString message = failure;
    if (!lines.empty()) {
        message += QStringLiteral("\n\nThe last lines of its own log, %1:\n").arg(ownLog);
        for (const std::string& line : lines)
            message += QLatin1Char('\n') + QString::fromStdString(line);
    }
    return message;
}

} // namespace

JobFields ownLogJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const fs::path file = pathFromUtf8(in.text());
    const fs::file_time_type since {fs::file_time_type::duration(in.number())};
    const auto count = static_cast<std::size_t>(in.number());
    note(pathToUtf8(file));
    return JobWriter().texts(lastLinesSince(file, since, count)).take();
}

GameWatch::GameWatch(QObject* parent) : QObject(parent) { }

GameWatch::~GameWatch() = default;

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
}

void GameWatch::check(Game* game)
{
    const std::optional<Ending> ending = game->child.ending();
    if (!ending)
        return;
    const qint64 ms = game->clock.elapsed();
    const qint64 pid = game->child.pid();
    QString failure;
    if (ending->failed() && ms < kEarlyMs)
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
