#pragma once
// The main window: its own title strip above the tab control with the Run,
// Options, Setup and Exit pages.

#include "decor/framed_window.h"
#include "windows/main/game_search.h"

class RunPage;
class OptionsPage;
class SetupPage;
class ExitPage;
class TabControl;
class QLabel;
class QPushButton;

namespace kestrune::platform {
class ActivationWatch;
class GameWatch;
}

class Form1 : public Decor::FramedWindow {
    Q_OBJECT
public:
    Form1();

    // Reads Kestrune.cfg into GamePath; a problem reading it is shown.
    void ReadData();

    RunPage* runPage() const { return run_; }
    OptionsPage* optionsPage() const { return options_; }
    SetupPage* setupPage() const { return setup_; }
    ExitPage* exitPage() const { return exit_; }

    // The command that "here" would start now, as the user is shown it.
    QString commandText() const;
    // What "here" does: builds the command from the options and starts the game.
    void launchGame();
    QWidget* titleBars() const { return titleBars_; }
    QPushButton* centreButton() const { return command6_; }
    QPushButton* dummy() const { return dummy_; }
    kestrune::platform::ActivationWatch* activationWatch() const { return watch_; }
    kestrune::platform::GameWatch* gameWatch() const { return games_; }

    // With no game folder stored, the first showing of the window looks for
    // installed games with this search (by default the user's home) and
    // offers what it finds.
    void setGameSearch(GameSearch::Search search) { gameSearch_ = std::move(search); }
    GameSearch* gameSearch() const { return search_; }

signals:
    void viewConfigRequested();
    void helpRequested();
    void aboutRequested();
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintDecoration(QPainter& painter) override;

private:
    void centre();
    void setUpFocusOrder();
    void offerFoundGames();

    QWidget* titleBars_ = nullptr;
    QLabel* image1_ = nullptr;
    QLabel* label1_ = nullptr;
    QPushButton* command6_ = nullptr;
    QPushButton* dummy_ = nullptr;
    QWidget* picture1_ = nullptr;
    TabControl* tabs_ = nullptr;
    RunPage* run_ = nullptr;
    OptionsPage* options_ = nullptr;
    SetupPage* setup_ = nullptr;
    ExitPage* exit_ = nullptr;
    kestrune::platform::ActivationWatch* watch_ = nullptr;
    GameSearch* search_ = nullptr;
    GameSearch::Search gameSearch_ = GameSearch::installedGames();
    bool configReadable_ = true;
    bool searchStarted_ = false;
    QStringList found_; // waiting for the window to be shown again
    kestrune::platform::GameWatch* games_ = nullptr;
};
