#include "windows/main/main_window.h"

#include "assets/assets.h"
#include "core/game_folder_store.h"
#include "decor/accessible.h"
#include "decor/classic_face.h"
#include "decor/drawing.h"
#include "decor/geometry.h"
#include "decor/message_box.h"
#include "platform/game_watch.h"
#include "platform/launcher.h"
#include "windows/main/exit_page.h"
#include "windows/main/found_game_offer.h"
#include "windows/main/options_memory.h"
#include "windows/main/options_page.h"
#include "windows/main/run_page.h"
#include "windows/main/setup_page.h"
#include "windows/main/tab_control.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <utility>

namespace kestrune::windows {

using kestrune::platform::Names;

using decor::px;

namespace {

decor::FramedWindow::Style mainStyle()
{
    decor::FramedWindow::Style s;
    s.widthTwips = 6525;
    s.heightTwips = 3345;
    return s;
}


// The title strip and its picture take the focus like any picture box.
class PictureBox : public QLabel {
public:
    using QLabel::QLabel;
};

// Dummy: a button beyond the window's edge that takes the focus from "C".
class OutOfSightButton : public QPushButton {
public:
    using QPushButton::QPushButton;
};

} // namespace

decor::FramedWindow::Style Form1::frameStyle() { return mainStyle(); }

Form1::Form1(Making making) : FramedWindow(mainStyle())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrune"));
    setWindowIcon(kestrune::assets::programIcon());
    QWidget* area = client();

    picture1_ = decor::named(new PictureBox(area), "Picture1");
    picture1_->setFocusPolicy(Qt::StrongFocus);
    decor::place(picture1_, 0, 8000, 500, 135);
    // It holds the tile and the first focus, out of sight: nothing to read.
    decor::setAccessibleBlank(picture1_, true);

    titleBars_ = decor::named(new PictureBox(area), "TitleBars");
    titleBars_->setFocusPolicy(Qt::StrongFocus);
    titleBars_->setAutoFillBackground(true);
    QPalette navy = titleBars_->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    titleBars_->setPalette(navy);
    decor::place(titleBars_, 0, 0, 8055, 255);
    decor::setAccessibleRole(titleBars_, QAccessible::Grouping, QStringLiteral("Kestrune"));

    image1_ = decor::named(new QLabel(titleBars_), "Image1");
    image1_->setScaledContents(true);
    image1_->setPixmap(kestrune::assets::programIcon().pixmap(QSize(px(255), px(255))));
    decor::place(image1_, 30, 0, 255, 255);

    label1_ = decor::named(new QLabel(QStringLiteral("Kestrune"), titleBars_), "Label1");
    QFont titleFont = label1_->font();
    titleFont.setPointSizeF(9.75);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    label1_->setFont(decor::captionFont(titleFont));
    decor::setTextColour(label1_, QColor(255, 0, 0));
    decor::placeAt(label1_, 240, 15);
    label1_->adjustSize();

    command6_ = decor::named(new QPushButton(QStringLiteral("C"), titleBars_), "Command6");
    QFont bold = command6_->font();
    bold.setBold(true);
    command6_->setFont(bold);
    decor::place(command6_, 6240, 30, 240, 210);
    command6_->setAccessibleDescription(QStringLiteral("Centres the window on the screen"));

    for (QWidget* strip : {static_cast<QWidget*>(titleBars_), static_cast<QWidget*>(image1_),
                           static_cast<QWidget*>(label1_)})
        strip->installEventFilter(this);

    dummy_ = decor::named(new OutOfSightButton(area), "Dummy");
    decor::place(dummy_, 7200, 1200, 495, 495);
    decor::setAccessibleBlank(dummy_, true);

    tabs_ = decor::named(new TabControl(px(450), area), "SSTab1");
    decor::place(tabs_, 240, 480, 6015, 2655);

    launcher_ = new kestrune::platform::Launcher(this);
    connect(launcher_, &kestrune::platform::Launcher::gameFailed, this,
            [this](const QString& message) { decor::showProblem(this, message); });
    connect(launcher_, &kestrune::platform::Launcher::refused, this,
            [this](const QString& message) { decor::showProblem(this, message); });
    // The map list shows the add-ons when the program plays them.
    connect(launcher_, &kestrune::platform::Launcher::lookedUp, this, [this] {
        if (options_) {
            options_->setPort(launcher_->knownProgram(game()).port);
            if (restorePending_ && !launcher_->lookingUp())
                restoreOptions();
            prepareStart(std::exchange(refreshStart_, false));
        }
    });
    // After a game, made ready again for the next: what it wrote may matter.
    connect(launcher_->gameWatch(), &kestrune::platform::GameWatch::ended, this, [this] { prepareStart(true); });
    launcher_->setAsk([this](const QString& question, std::function<void(bool)> answered) {
        decor::askYesNo(this, question, std::move(answered));
    });
    search_ = new GameSearch(this);
    connect(search_, &GameSearch::finished, this, [this](const std::vector<FoundGame>& found) {
        found_ = found;
        offerFoundGames();
    });

    connect(command6_, &QPushButton::clicked, this, [this] {
        centre();
        dummy_->setFocus(Qt::OtherFocusReason);
    });

    if (making == Making::AtOnce)
        finishMaking();
}

bool Form1::makeNextPiece()
{
    switch (piecesMade_) {
    case 0:
        run_ = decor::named(new RunPage, "RunPage");
        tabs_->addPage(run_, QStringLiteral("Run Shadow Warrior"));
        connect(run_, &RunPage::hereClicked, this, &Form1::launchGame);
        run_->setCommandTextSource([this] { return commandText(); });
        break;
    case 1:
        options_ = decor::named(new OptionsPage, "OptionsPage");
        tabs_->addPage(options_, QStringLiteral("Options"));
        connect(options_, &OptionsPage::viewConfigRequested, this, &Form1::viewConfigRequested);
        connect(options_, &OptionsPage::changed, this, [this] { prepareStart(false); });
        break;
    case 2:
        setup_ = decor::named(new SetupPage, "SetupPage");
        tabs_->addPage(setup_, QStringLiteral("Setup"));
        // What was just written is the stored folder: it is not read back, and the
        // maps the Setup page read with the folder are shown as they are.
        connect(setup_, &SetupPage::folderStored, this,
                [this](const kestrune::NativePath& folder, const kestrune::NativePath& program, const Names& maps,
                       const Names& grps) {
                    keepOptions(); // for the folder they were set for
                    setGame(folder, program);
                    restorePending_ = true;
                    if (maps)
                        options_->setMaps(folder, maps, grps);
                    else
                        options_->setMapFolder(gamePath_);
                });
        break;
    case 3:
        exit_ = decor::named(new ExitPage, "ExitPage");
        tabs_->addPage(exit_, QStringLiteral("Exit"));
        connect(exit_, &ExitPage::helpRequested, this, &Form1::helpRequested);
        connect(exit_, &ExitPage::aboutRequested, this, &Form1::aboutRequested);
        connect(exit_, &ExitPage::quitRequested, this, &Form1::quitRequested);
        setUpFocusOrder();
        break;
    case 4:
        // Loading: centre, read the stored folder, hide the tile holder, then
        // set up the Setup and Options pages from the folder. A problem found
        // here is shown once the window is.
        centre();
        ReadData();
        picture1_->move(px(50000), picture1_->y());
        setup_->initialise(gamePath_);
        options_->setMapFolder(gamePath_);
        launcher_->lookUp(game());
        restorePending_ = true;
        picture1_->setFocus(Qt::OtherFocusReason);
        break;
    case 5:
        // What the first showing would do besides: the style's look of every
        // control, and the window system's window (not yet mapped).
        ensurePolished();
        winId();
        break;
    default:
        return false;
    }
    ++piecesMade_;
    return piecesMade_ < kPieces;
}

void Form1::finishMaking()
{
    while (makeNextPiece()) { }
}

void Form1::setVisible(bool visible)
{
    if (visible)
        finishMaking();
    FramedWindow::setVisible(visible);
}

void Form1::setUpFocusOrder()
{
    // The window's order, then each page's. Set here, on the whole window at
    // once: an order set while a page was still apart from the window does not
    // survive its move into the tab control.
    static const char* const order[] = {
        "Picture1", "TitleBars", "SSTab1", "Label3", "Picture2", "Command6", "Dummy",
        "Command4", "monst", "nodemo", "nometers", "nopred", "Mapper", "usemap", "Level", "Skills", "UseSkillLevel",
        "Command8", "Drive1", "File1", "Dir1", "Command5",
        "Command7", "Command2", "Command3", "Command9",
    };
    QWidget* previous = nullptr;
    for (const char* name : order) {
        QWidget* w = findChild<QWidget*>(QLatin1String(name));
        Q_ASSERT(w);
        if (previous && w)
            setTabOrder(previous, w);
        previous = w;
    }
}

void Form1::ReadData()
{
    const kestrune::FolderRead read = kestrune::readGameFolder(kestrune::kConfigFileName);
    gamePath_ = read.gamePath;
    configReadable_ = read.error.empty();
    gameProgram_ = kestrune::NativePath(read.program);
    if (!read.error.empty())
        decor::showProblem(this, QString::fromStdString(read.error));
}

void Form1::centre()
{
    decor::centreOnScreen(this);
}

QString Form1::commandText() const
{
    return launcher_->commandText(game(), options_->launchOptions());
}

void Form1::launchGame()
{
    // On X11 the click's time is the server's, which focus-stealing
    // prevention compares with the user's last action.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    keepOptions();
    const QString problem = launcher_->launch(game(), options_->launchOptions(),
                                              x11 ? static_cast<unsigned long>(run_->clickTime()) : 0);
    if (!problem.isEmpty())
        decor::showProblem(this, problem);
}

void Form1::prepareStart(bool refresh)
{
    // Once the window is up: until then no click can come.
    if (options_ && isVisible())
        launcher_->prepareAhead(game(), options_->launchOptions(), refresh);
}

void Form1::setOptionsMemory(OptionsMemory* memory)
{
    memory_ = memory;
    if (isMade() && !launcher_->lookingUp())
        restoreOptions();
    else
        restorePending_ = true;
}

void Form1::restoreOptions()
{
    restorePending_ = false;
    if (!memory_ || !options_)
        return;
    if (const kestrune::LaunchOptions* remembered = memory_->recall(gamePath_))
        options_->restore(*remembered);
}

void Form1::keepOptions()
{
    // Until they have been set again, the page does not show the folder's own.
    if (!memory_ || !options_ || !isMade() || (restorePending_ && memory_->recall(gamePath_)))
        return;
    memory_->keep(gamePath_, options_->optionsToRemember());
}

void Form1::changeEvent(QEvent* event)
{
    FramedWindow::changeEvent(event);
    // Back in the window after a while elsewhere: the files may have changed,
    // so what "here" starts is looked up and made ready again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && piecesMade_ >= kPieces) {
        refreshStart_ = true;
        launcher_->lookUp(game());
    }
}

kestrune::platform::Game Form1::game() const
{
    return {gamePath_, gameProgram_};
}

void Form1::setGame(const kestrune::NativePath& folder, const kestrune::NativePath& program)
{
    gamePath_ = folder;
    gameProgram_ = program;
    launcher_->lookUp(game());
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing the main window from outside ends the program, as "Sayonara" does.
    event->ignore();
    emit quitRequested();
}

void Form1::showEvent(QShowEvent* event)
{
    FramedWindow::showEvent(event);
    QMetaObject::invokeMethod(this, [this] { prepareStart(false); }, Qt::QueuedConnection);
    // A first start: no folder stored yet (a Kestrune.cfg that cannot be read
    // is no first start). Once per run, after the window is on screen.
    if (!searchStarted_ && gamePath_.empty() && configReadable_ && gameSearch_) {
        searchStarted_ = true;
        QMetaObject::invokeMethod(this, [this] { search_->start(gameSearch_); }, Qt::QueuedConnection);
    }
    if (!found_.empty())
        QMetaObject::invokeMethod(this, &Form1::offerFoundGames, Qt::QueuedConnection);
}

void Form1::offerFoundGames()
{
    // Asked while the window is shown, and only while no folder is stored:
    // the user may have chosen one on the Setup page meanwhile.
    if (!gamePath_.empty())
        found_.clear();
    if (found_.empty() || !isVisible())
        return;
    const std::vector<FoundGame> found = std::exchange(found_, {});
    windows::offerFoundGames(this, found, [this](const FoundGame& game) {
        // Raze comes last of the ports "here" tries: a folder found for it is stored with it.
        if (gamePath_.empty())
            setup_->storeFolder(game.folder, game.port.port == kestrune::Port::Raze
                                                 ? std::optional(kestrune::storedName(game.port))
                                                 : std::nullopt);
    });
}

void Form1::resizeEvent(QResizeEvent* event)
{
    FramedWindow::resizeEvent(event);
    titleBars_->resize(width(), titleBars_->height());
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == titleBars_ || watched == image1_ || watched == label1_) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            dragStartX_ = static_cast<float>(decor::twips(at.x()));
            dragStartY_ = static_cast<qint16>(decor::roundHalfEven(decor::twips(at.y())));
            return true; // handled here, not again by the strip under the label
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            const double x = decor::twips(at.x());
            const double y = decor::twips(at.y());
            double left = decor::twips(this->x());
            double top = decor::twips(this->y());
            if (x > dragStartX_)
                left += x - dragStartX_;
            if (dragStartX_ > x)
                left -= dragStartX_ - x;
            if (y > dragStartY_)
                top += y - dragStartY_;
            if (dragStartY_ > y)
                top -= dragStartY_ - y;
            move(px(left), px(top));
            return true;
        }
    }
    return FramedWindow::eventFilter(watched, event);
}

void Form1::paintDecoration(QPainter& painter)
{
    decor::TileBackground(painter, size(), decor::stoneTile(), QSize(128, 128));
}

} // namespace kestrune::windows
