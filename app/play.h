#pragma once
// kestrune --play: the game started as "here" starts it, with the stored game
// folder and program and the start options remembered for that folder, and
// no window of Kestrune's own but a message when the start fails.

#include "core/launch_command.h"
#include "platform/launcher.h"

#include <QObject>
#include <QString>

namespace kestrune::app {

class Player : public QObject {
    Q_OBJECT
public:
    Player();

    // Starts the game. The event loop ends, with status 0, once the game has
    // been started and its window brought to the front (or it ended, or the
    // watch gave up); a start refused or a game that failed at once is a
    // message box first, and status 1.
    void start();

private:
    void go(const kestrune::LaunchOptions& options);
    void fail(const QString& message);
    void done();

    kestrune::platform::Launcher* launcher_;
    kestrune::platform::Game game_;
    kestrune::LaunchOptions options_;
    bool lookedUp_ = false;
    bool failed_ = false;
};

} // namespace kestrune::app
