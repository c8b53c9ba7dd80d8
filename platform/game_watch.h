#pragma once
// Keeps the started games, Kestrune's children, until each has ended, and says
// so when one failed right after its start. Nothing blocks: the end of a game
// is heard on the event loop (a pidfd on Linux, the process handle on Windows).

#include "platform/process.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string_view>
#include <vector>

namespace kestrune::platform {

class GameWatch : public QObject {
    Q_OBJECT
public:
    explicit GameWatch(QObject* parent = nullptr);
    // Games still running go on running.
    ~GameWatch() override;

    // shown names the program in the message should it fail early; ownLog
    // is the log the program writes of its own, whose last lines the message
    // shows when the program wrote it since this call. A program with such a
    // log may tell a fatal error there and then wait in a message box of its
    // own: the log is watched for kEarlyMs, in a helper process, and a fatal
    // error line is told at once (failedWhileRunning).
    void watch(Child child, const QString& shown, const QString& ownLog = {});
    int running() const { return static_cast<int>(games_.size()); }
    // The games whose own log is still being watched.
    int watchingLogs() const;

    // A failure this soon after the start is the game's failing to start.
    static constexpr int kEarlyMs = 10000;
    // How often the watch of an own log looks at its size and time.
    static constexpr int kLogLookMs = 250;

signals:
    // earlyFailure is the message for a game that ended within kEarlyMs with
    // a non-zero status or by a signal, unless failedWhileRunning told it
    // already; empty otherwise.
    void ended(qint64 pid, const QString& earlyFailure);
    // The message for a game that wrote a fatal error to its own log within
    // kEarlyMs of its start and is still running; once a game, and then ended
    // comes without one.
    void failedWhileRunning(qint64 pid, const QString& failure);

private:
    struct Game;
    void check(Game* game);
    void watchOwnLog(Game* game);

    std::vector<std::unique_ptr<Game>> games_;
};

// Whether a line of a port's own log tells a fatal error, the way the GZDoom
// family (Raze) writes one: "Fatal error" as a phrase of its own ("Fatal
// error: ...", "**** FATAL ERROR ****", not "non-fatal error"), the
// engine's FatalError (I_FatalError, CFatalError), or the "Execution could
// not continue." that opens its error block. ASCII case does not count.
bool isFatalLogLine(std::string_view line);

} // namespace kestrune::platform
