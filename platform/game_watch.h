#pragma once
// Keeps the started games, Kestrune's children, until each has ended, and says
// so when one failed right after its start. Nothing blocks: the end of a game
// is heard on the event loop (a pidfd on Linux, the process handle on Windows).

#include "platform/process.h"

#include <QObject>
#include <QString>

#include <memory>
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
    // shows when the program wrote it since this call.
    void watch(Child child, const QString& shown, const QString& ownLog = {});
    int running() const { return static_cast<int>(games_.size()); }

    // A failure this soon after the start is the game's failing to start.
    static constexpr int kEarlyMs = 10000;

signals:
    // earlyFailure is the message for a game that ended within kEarlyMs with
    // a non-zero status or by a signal; empty otherwise.
    void ended(qint64 pid, const QString& earlyFailure);

private:
    struct Game;
    void check(Game* game);

    std::vector<std::unique_ptr<Game>> games_;
};

} // namespace kestrune::platform
