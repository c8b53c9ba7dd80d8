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
    // been started, its window brought to the front and the moments in which
    // a failure counts as at once are over (or it ended, or the watch gave
    // up); a start refused or a game that failed at once is a message box
    // first, and status 1. A game still at its startup window is waited for.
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
    bool activated_ = false; // the game's window came to the front
    bool earlyOver_ = false; // a failure now would no longer be one at once
};

} // namespace kestrune::app
