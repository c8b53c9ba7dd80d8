#pragma once
// Starts the game from the main window's choices: finds the game program in
// the game folder, builds the command and its start plan, starts it, brings
// its window to the front and keeps it until it ends. The window only asks
// for the command text or a start, and shows the messages.

#include "core/launch_command.h"

#include <QObject>
#include <QString>

namespace kestrune::platform {

class ActivationWatch;
class GameWatch;

// The game as the Setup page stores it: the folder with its trailing
// separator (empty: the current folder), and the program's file name when it
// is not sw.exe (empty: whichever game program the folder holds).
struct Game {
    NativePath folder;
    QString program;
};

class Launcher : public QObject {
    Q_OBJECT
public:
    explicit Launcher(QObject* parent = nullptr);

    // The command that a start would run now, as the user is shown it, or why
    // it cannot start.
    QString commandText(const Game& game, const LaunchOptions& options) const;

    // Starts the game; returns why it could not, empty once it runs.
    // userTime: the window system's time of the click (see ActivationWatch).
    QString launch(const Game& game, const LaunchOptions& options, unsigned long userTime);

    ActivationWatch* activationWatch() const { return watch_; }
    GameWatch* gameWatch() const { return games_; }

signals:
    // A game that failed right after its start, in words that name it.
    void gameFailed(const QString& message);

private:
    GameWatch* games_ = nullptr;
    ActivationWatch* watch_ = nullptr;
};

} // namespace kestrune::platform
