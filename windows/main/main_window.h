#pragma once
// The main window: its own title strip above the tab control with the Run,
// Options, Setup and Exit pages.

#include "core/native_path.h"
#include "decor/framed_window.h"
#include "windows/main/game_search.h"

class QLabel;
class QPushButton;

namespace kestrune::platform {
class Launcher;
struct Game;
}

namespace kestrune::windows {

class RunPage;
class OptionsMemory;
class OptionsPage;
class SetupPage;
class ExitPage;
class TabControl;

class Form1 : public decor::FramedWindow {
    Q_OBJECT
public:
    // The size, frame and colours the window is made with.
    static Style frameStyle();

    // Made at once, or a piece at a time (Making::InTurns): the frame, the
    // title strip and the tab control first, then the Run page, each of the
    // other pages, the loading of the stored folder and the window system's
    // window, each a piece of a few milliseconds that makeNextPiece() makes.
    // So the window can be made while the splash is on screen, the event loop
    // running between pieces.
    enum class Making { AtOnce, InTurns };
    explicit Form1(Making making = Making::AtOnce);

    // Makes the next piece; false once the window is whole.
    bool makeNextPiece();
    // Makes whatever is left (before the window is shown).
    void finishMaking();
    bool isMade() const { return piecesMade_ >= kPieces; }
    // Shown, the window is whole first.
    void setVisible(bool visible) override;

    // Reads Kestrune.cfg into the game folder; a problem reading it is shown.
    void ReadData();

    // The game folder, with its trailing separator (empty: none stored), as
    // the file system names it, and the game program stored with it (empty:
    // whichever the folder holds), as read at the start and stored on the
    // Setup page.
    const kestrune::NativePath& gamePath() const { return gamePath_; }
    const kestrune::NativePath& gameProgram() const { return gameProgram_; }
    kestrune::platform::Game game() const;
    // What "here" starts from now on; the Setup page and its lists are left as they are.
    void setGame(const kestrune::NativePath& folder, const kestrune::NativePath& program);

    // Where the start options are remembered for each game folder: they are
    // set again when the window has read the stored folder (or at once when
    // it has), and after the Setup page stored another one; kept when the
    // game is started, when the folder changes and by keepOptions(). Without
    // one nothing is remembered.
    void setOptionsMemory(OptionsMemory* memory);
    // Keeps the options set now for the game folder.
    void keepOptions();

    RunPage* runPage() const { return run_; }
    OptionsPage* optionsPage() const { return options_; }
    SetupPage* setupPage() const { return setup_; }

    // The command that "here" would start now, as the user is shown it.
    QString commandText() const;
    // What "here" does: builds the command from the options and starts the game.
    void launchGame();
    // The last mouse press on the title strip, in twips.
    float dragStartX() const { return dragStartX_; }
    qint16 dragStartY() const { return dragStartY_; }
    // What starts the game, watches its window and its end.
    kestrune::platform::Launcher* launcher() const { return launcher_; }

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
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintDecoration(QPainter& painter) override;

private:
    static constexpr int kPieces = 6;

    void centre();
    void setUpFocusOrder();
    void offerFoundGames();
    // Has the start of the game with the options set made ready before the click.
    void prepareStart(bool refresh);
    // Sets the Options page as remembered for the game folder, once the
    // program "here" starts is known (the map list shows add-ons by it).
    void restoreOptions();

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
    kestrune::platform::Launcher* launcher_ = nullptr;
    GameSearch* search_ = nullptr;
    OptionsMemory* memory_ = nullptr;
    bool restorePending_ = false; // the options are set again after the look-up under way
    GameSearch::Search gameSearch_ = GameSearch::installedGames();
    float dragStartX_ = 0;
    qint16 dragStartY_ = 0;
    kestrune::NativePath gamePath_;
    kestrune::NativePath gameProgram_;
    bool configReadable_ = true;
    bool searchStarted_ = false;
    bool refreshStart_ = false; // the next look-up makes the ready start again
    int piecesMade_ = 0;
    std::vector<FoundGame> found_; // waiting for the window to be shown again
};

} // namespace kestrune::windows
