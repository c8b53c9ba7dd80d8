#pragma once
// Starts the game from the main window's choices: finds the game program in
// the game folder or on the PATH, builds the command and its start plan,
// checks that the program will find the game's data and can start what the
// options ask, starts it, brings its window to the front and keeps it until
// it ends. What looks at files runs off the window's thread; the window only
// asks for the command text or a start, answers a question and shows the
// messages.

#include "core/game_programs.h"
#include "core/launch_command.h"
#include "platform/start_plan.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kestrune::platform {

class ActivationWatch;
class GameWatch;

// The game as the Setup page stores it: the folder with its trailing
// separator (empty: the current folder), and the program when it is not
// sw.exe (empty: whichever game program the folder holds, else a port on the
// PATH): a file name in the folder, or a port's full path.
struct Game {
    NativePath folder;
    NativePath program;
    bool operator==(const Game&) const = default;
};

class Launcher : public QObject {
    Q_OBJECT
public:
    explicit Launcher(QObject* parent = nullptr);

    // Asks the player a question with Yes and No; answered gets true for Yes.
    // Without one, a start that needs the player's Yes starts nothing.
    using Ask = std::function<void(const QString& question, std::function<void(bool yes)> answered)>;
    void setAsk(Ask ask) { ask_ = std::move(ask); }

    // Works out, off the window's thread, which program game starts, for
    // commandText; lookedUp follows.
    void lookUp(const Game& game);
    bool lookingUp() const { return looking_; }
    // The program the last look-up (or start) found for game; empty when none
    // or when it was for another game.
    FoundProgram knownProgram(const Game& game) const
    {
        return known_ && known_->game == game ? known_->program : FoundProgram {};
    }

    // The command that a start would run now, as the user is shown it, or why
    // it cannot start, from the last look-up for game; each call looks again
    // for the next. Until a first look-up for game has ended it says so.
    QString commandText(const Game& game, const LaunchOptions& options);

    // Starts the game. What the options alone rule out is returned at once;
    // everything else is worked out off the window's thread, then the game
    // starts, or refused tells why it did not, or the player is asked first.
    // userTime: the window system's time of the click (see ActivationWatch).
    QString launch(const Game& game, const LaunchOptions& options, unsigned long userTime);
    // Starts that are being worked out or wait for an answer.
    int pending() const { return pending_; }

    // Makes the start of game with options ready before the click: the
    // checks made in a helper and, on POSIX systems, the game's process
    // waiting to become the game, so that a launch() for the same game and
    // options costs only the start itself. One ready start is kept, for the
    // game and options asked last; refresh makes it again even when one for
    // them is ready (the files may have changed meanwhile). Nothing when the
    // checks refuse the start or ask the player: the click then does it all.
    void prepareAhead(const Game& game, const LaunchOptions& options, bool refresh = false);
    // Whether a start for game and options is ready.
    bool readyFor(const Game& game, const LaunchOptions& options) const;
    // A start is being made ready now (it replaces the one ready, if any).
    bool preparingAhead() const { return readying_; }

    ActivationWatch* activationWatch() const { return watch_; }
    GameWatch* gameWatch() const { return games_; }

signals:
    // A game that failed right after its start, in words that name it.
    void gameFailed(const QString& message);
    // A start that did not happen, and why.
    void refused(const QString& message);
    // A start went ahead; pid is the started program's.
    void started(qint64 pid);
    void lookedUp();

public:
    // What a start needs to know, found off the window's thread.
    struct Prepared;
    struct Ready;

private:
    void prepared(const Prepared& p, unsigned long userTime);
    void start(const Prepared& p, unsigned long userTime);
    void begun(const Prepared& p, const std::shared_ptr<struct Started>& started, unsigned long userTime);
    void learn(const Prepared& p);
    void finishOne();

    GameWatch* games_ = nullptr;
    ActivationWatch* watch_ = nullptr;
    Ask ask_;
    struct Known {
        Game game;
        FoundProgram program;
        QString problem; // why there is none
        ProgramLook look; // what its plan takes from the files
    };
    std::optional<Known> known_;
    bool looking_ = false;
    std::optional<Game> lookAgain_;
    int pending_ = 0;
    std::shared_ptr<Ready> ready_;
    bool readying_ = false;
    struct Wanted {
        Game game;
        LaunchOptions options;
        bool refresh;
    };
    std::optional<Wanted> readyAgain_;
    // For each game running: where its data was looked for, which an early
    // failure adds to its message.
    std::map<qint64, QString> looked_;
};

} // namespace kestrune::platform
