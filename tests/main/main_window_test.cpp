/*
 * Drives the real main window through simulated mouse and key input and checks its widgets, launch
 * options and problem messages, along with the bytes written to Kestrune.cfg. The fixture makes
 * the window at the first call of form() or child(), so a test that needs another config has to
 * write it before that call, and form_.reset() lets the next call load afresh. Folder reads,
 * lookups and saves end through the event loop, so a check of their outcome comes after a wait
 * such as listsSettle() or clickSave(). closeProblems() both reads and closes the messages on
 * screen, so a count covers what has come up since the last call. Tests of the program's start and
 * end build their own app::Program instead of using form(), and the two on stuck mounts run their
 * own body again in a second process.
 */
#include "here_gap.h"
#include "main_window_fixture.h"

#include "app/program.h"
#include "core/remembered_options.h"
#include "platform/helper_process.h"
#include "stuck_mount.h"
#include "windows/main/folder_list.h"
#include "windows/main/options_memory.h"
#include "windows/main/options_page.h"
#include "windows/main/run_page.h"
#include "windows/main/setup_page.h"
#include "windows/main/tab_control.h"
#include "windows/secondary/config_viewer.h"
#include "windows/secondary/splash_window.h"

#include <QAccessible>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <sys/stat.h>

using namespace kestrune::windows;

using namespace kestrune::testing;
namespace fs = std::filesystem;

TEST_F(MainWindowTest, LaysOutTheWindowAsTheControlTablesSay)
{
    // Sizes are checked in pixels though the layout is given in twips, 15 to a pixel: 6525 / 15 =
    // 435 and 3345 / 15 = 223.
    Form1& f = form();
    EXPECT_EQ(f.size(), QSize(435, 223));   // 6525 × 3345 twips, frame included
    EXPECT_EQ(f.client()->pos(), QPoint(3, 3)); // inside the 3-pixel dialog frame

    struct Place {
        const char* name;
        QRect rect; // pixels, in the parent's coordinates
    };
    const Place places[] = {
        {"TitleBars", {0, 0, 435, 17}},  // as wide as the window
        {"Command6", {416, 2, 16, 14}},  // "C" ends at the window's right edge
        {"SSTab1", {16, 32, 401, 177}},
        {"Command4", {16, 42, 73, 25}},   // Options page, from the tab control's corner
        {"Mapper", {112, 42, 153, 43}},
        {"nometers", {16, 122, 137, 41}},
        {"Level", {256, 122, 25, 19}},
        {"Command8", {8, 146, 89, 25}},   // Setup page: ends at 171 of 177
        {"Dir1", {104, 42, 153, 92}},
        {"File1", {264, 42, 121, 95}},
        {"Command9", {201, 139, 72, 24}}, // Exit page
    };
    // geometry() is relative to the direct parent, so moving a control into another container
    // changes its expected rectangle even when it stays put on screen.
    for (const Place& p : places) {
        const QWidget* w = f.findChild<QWidget*>(QLatin1String(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
    // Picture1 still has to exist as a focusable child, since the Tab order starts and ends on it;
    // it is placed far to the right rather than hidden, because a hidden widget cannot take the
    // focus.
    EXPECT_GE(child<QWidget>("Picture1")->x(), 3000); // the tile holder is out of sight
    EXPECT_FALSE(f.client()->rect().intersects(child<QWidget>("Dummy")->geometry()));

    auto* tabs = child<TabControl>("SSTab1");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // One row of four within the control's width; each caption clear of its
    // tab's edges, the short ones sharing what "Run Shadow Warrior" leaves.
    EXPECT_EQ(tabs->tabRect(0).left(), 0);
    // QRect::right() is left + width - 1, so the last tab ends at 400 in a control 401 pixels
    // wide, and in the loop below neighbours touch when one's left is the other's right plus 1.
    EXPECT_EQ(tabs->tabRect(3).right(), tabs->width() - 1);
    for (int i = 0; i < 4; ++i) {
        const QRect tab = tabs->tabRect(i);
        EXPECT_EQ(tab.height(), 30);
        if (i > 0) {
            EXPECT_EQ(tab.left(), tabs->tabRect(i - 1).right() + 1) << i;
            // One pixel of difference is allowed because the width left over by the first tab need
            // not divide evenly by three.
            EXPECT_NEAR(tab.width(), tabs->tabRect(1).width(), 1) << i;
        }
        const int caption = tabs->fontMetrics().horizontalAdvance(tabs->caption(i));
        // The room is counted twice, once for the left edge and once for the right.
        EXPECT_GE(tab.width() - caption, 2 * TabControl::kCaptionRoom) << tabs->caption(i).toStdString();
    }
    EXPECT_GT(tabs->tabRect(0).width(), tabs->tabRect(1).width());
}

TEST_F(MainWindowTest, TheTitleStripMovesTheWindowOnRelease)
{
    // Each move is release minus press, both in the control's own coordinates: pressing at (10,
    // 12) and releasing at (30, 4) gives (20, -8). This works because the window stands still
    // until the release, so both points are measured from the same origin.
    Form1& f = form();
    struct Drag {
        const char* control;
        QPoint press;
        QPoint release;
        QPoint moved;
    };
    const Drag drags[] = {
        {"Label1", {5, 5}, {5, 5}, {0, 0}},            // same point: stays
        {"Label1", {10, 12}, {30, 4}, {20, -8}},       // 300 twips right, 120 up
        {"TitleBars", {200, 10}, {150, 16}, {-50, 6}},
        {"Image1", {3, 3}, {-40, -30}, {-43, -33}},
    };
    for (const Drag& d : drags) {
        QWidget* w = child<QWidget>(d.control);
        // Read anew for each drag, since the window stays where the drag before left it.
        const QPoint before = f.pos();
        QTest::mousePress(w, Qt::LeftButton, {}, d.press);
        EXPECT_EQ(f.pos(), before) << "the window does not follow the mouse";
        // The press point is kept in twips, so a press at x = 10 is remembered as 150. The
        // horizontal value is compared as a float and the vertical one as a whole number.
        EXPECT_FLOAT_EQ(f.dragStartX(), d.press.x() * 15.0f);
        EXPECT_EQ(f.dragStartY(), d.press.y() * 15);
        QTest::mouseRelease(w, Qt::LeftButton, {}, d.release);
        EXPECT_EQ(f.pos() - before, d.moved) << d.control;
    }
}

TEST_F(MainWindowTest, CentresOnLoadAndOnC)
{
    struct Case {
        QRect screen;
        QSize window;
        QPoint expected;
    };
    // Half the window is taken from half the screen in twips, and the result goes back to pixels
    // rounded to the nearest: 7680 - 3262 = 4418, and 4418 / 15 = 294.5 gives 295. The third
    // screen starts at x = 1920, which checks that the screen's own origin is added.
    const Case cases[] = {
        {{0, 0, 1024, 768}, {435, 223}, {295, 273}}, // 7680 - 3262 twips, 5760 - 1672
        {{0, 0, 800, 600}, {416, 219}, {192, 191}},
        {{1920, 0, 1280, 1024}, {435, 223}, {1920 + 423, 401}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kestrune::decor::centredPosition(c.screen, c.window), c.expected);

    Form1& f = form();
    const QPoint centred = kestrune::decor::centredPosition(f.screen()->geometry(), f.size());
    EXPECT_EQ(f.pos(), centred);
    // Moved away from the centre first, so that the click has something to undo.
    f.move(centred + QPoint(37, -21));
    QTest::mouseClick(child<QPushButton>("Command6"), Qt::LeftButton);
    EXPECT_EQ(f.pos(), centred);
    // The click must not leave the focus on the button; it goes to Dummy, which lies outside the
    // client area, so no visible control looks focused.
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>("Dummy"));
}

TEST_F(MainWindowTest, FocusOrderOfTheRunPage)
{
    Form1& f = form();
    f.activateWindow();
    // QApplication::focusWidget() is null while the window is not active, and the lines below use
    // it without a check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>("Picture1"));
    // Seven steps that end on Picture1 again, so the list proves a closed ring: a control added to
    // the Tab order of this page breaks it.
    const char* order[] = {"TitleBars", "SSTab1", "Label3", "Picture2", "Command6", "Dummy", "Picture1"};
    for (const char* name : order) {
        // The key goes to whatever holds the focus at that moment, so one wrong step shows up in
        // the steps after it as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
    }
}

TEST_F(MainWindowTest, HereTurnsBoldWhileTheMouseMovesAndBackOnTheTick)
{
    form();
    auto* here = child<QLabel>("Label3");
    auto* timer = child<QTimer>("Timer69");
    EXPECT_EQ(here->cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(here->font().bold());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    // Built by hand with no button held and sent straight to the label, so the outcome does not
    // hang on where the real pointer is. sendEvent() returns after the event is handled, which is
    // why the font can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), here->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(here, &move);
    EXPECT_TRUE(here->font().bold());
    EXPECT_TRUE(timer->isActive());

    // The mouse has left at once; the next tick makes it normal again.
    QSignalSpy tick(timer, &QTimer::timeout);
    // The interval is one second; ten leave room for a slow machine. The timer has to stop itself
    // at this tick, or it would go on firing with nothing left to undo.
    ASSERT_TRUE(tick.wait(10000));
    EXPECT_FALSE(here->font().bold());
    EXPECT_FALSE(timer->isActive());
}

// The helper gives its finding as text, empty when the label sits right, so a failure prints what
// is wrong instead of a bare false.
TEST_F(MainWindowTest, HereSitsInTheGapOfTheSentence) { EXPECT_EQ(hereOutsideTheGap(&form()).toStdString(), ""); }

TEST_F(MainWindowTest, TheMapListAndTheUseMapCaption)
{
    form();
    auto* mapper = child<QAbstractItemView>("Mapper");
    auto* usemap = child<QCheckBox>("usemap");
    auto* options = form().optionsPage();

    // The fixture also puts "notes.txt", a file named just "map" and a folder named "folder.map"
    // there. Their absence shows that the extension is matched whatever its case, that a name
    // without one does not count, and that folders are left out.
    EXPECT_EQ(itemTexts(mapper), (QStringList{"A.MAP", "b.map", "c.Map"}));
    EXPECT_FALSE(mapper->isEnabled());
    EXPECT_EQ(usemap->text(), "Use map");

    // A double-click while the list is disabled chooses nothing.
    doubleClickItem(mapper, "b.map");
    EXPECT_EQ(usemap->text(), "Use map");

    // Clicked near the left edge, where the box itself is, rather than in the centre of a widget
    // whose caption changes in length.
    QTest::mouseClick(usemap, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(mapper->isEnabled());
    EXPECT_EQ(usemap->text(), "Use map");
    EXPECT_EQ(options->launchOptions().map, "") << "no map chosen yet";

    doubleClickItem(mapper, "b.map");
    // The chosen map's name replaces the caption, so the tick box shows the choice and
    // launchOptions() reports the same name.
    EXPECT_EQ(usemap->text(), "b.map");
    EXPECT_TRUE(options->launchOptions().useMap);
    EXPECT_EQ(options->launchOptions().map, "b.map");

    QTest::mouseClick(usemap, Qt::LeftButton, {}, QPoint(5, 8)); // unticked: the map is forgotten
    EXPECT_FALSE(mapper->isEnabled());
    // The caption is "Use map" at the start but "Use Map" once a map has been dropped. Both
    // spellings are checked, so giving them one constant would fail here or above.
    EXPECT_EQ(usemap->text(), "Use Map");
    QTest::mouseClick(usemap, Qt::LeftButton, {}, QPoint(5, 8)); // ticked again: it does not come back
    EXPECT_EQ(usemap->text(), "Use Map");
    EXPECT_EQ(options->launchOptions().map, "");
}

TEST_F(MainWindowTest, OptionsStartStates)
{
    form();
    for (const char* box : {"monst", "nodemo", "nopred", "nometers", "usemap", "UseSkillLevel"})
        EXPECT_FALSE(child<QCheckBox>(box)->isChecked()) << box;
    // Level and skill hold "1" although their tick boxes start clear, so ticking a box gives a
    // usable value without typing.
    EXPECT_EQ(child<QLineEdit>("Level")->text(), "1");
    EXPECT_EQ(child<QLineEdit>("Skills")->text(), "1");
    EXPECT_EQ(child<QCheckBox>("nometers")->text(), "Don't show air or boss meter bars in game");
    // The gap is 99 spaces inside the caption itself, and the comparison is exact to the space.
    EXPECT_EQ(child<QLabel>("Label7")->text(),
              "Start at level:" + QString(99, ' ') + "(1-4 shareware : 1-28 Full version)");
}

TEST_F(MainWindowTest, SetupBrowsesAndStoresTheFolder)
{
    Form1& f = form();
    auto* setup = f.setupPage();
    auto* drive = child<QComboBox>("Drive1");
    auto* dir = child<FolderList>("Dir1");
    auto* files = child<QAbstractItemView>("File1");
    auto* save = child<QPushButton>("Command5");
    auto* make = child<QPushButton>("Command8");
    auto* testPath = child<QLabel>("TestPath");

    // Viewing: the stored folder, lists hidden and disabled on the first drive.
    EXPECT_EQ(testPath->accessibleName(), gameFolder());
    EXPECT_EQ(drive->itemText(0), "/");
    EXPECT_EQ(drive->currentText(), "/");
    EXPECT_EQ(dir->path(), "/");
    EXPECT_FALSE(drive->isEnabled());
    EXPECT_FALSE(dir->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(make->isEnabled());

    // The Setup page has to be in front: isVisible() is false for a widget whose page is hidden,
    // whatever its own state. The same holds for the check after the save that the lists are gone.
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(make, Qt::LeftButton);
    EXPECT_TRUE(drive->isVisible() && drive->isEnabled());
    EXPECT_TRUE(dir->isVisible() && dir->isEnabled());
    EXPECT_TRUE(files->isVisible());
    EXPECT_FALSE(make->isEnabled());

    // Choosing a folder: exactly one trailing separator, the file list follows.
    const QString parent = QString::fromStdString(root_.string());
    ASSERT_TRUE(openFolder(dir, parent));
    EXPECT_EQ(testPath->accessibleName(), parent + "/");
    // Going in by a double-click on the name is a different path from setPath(), yet it must end
    // with the same folder and the same single separator.
    doubleClickItem(dir, "Shadow Warrior");
    ASSERT_TRUE(listsSettle(form()));
    EXPECT_EQ(dir->path(), parent + "/Shadow Warrior");
    EXPECT_EQ(testPath->accessibleName(), gameFolder());
    // The folder also holds maps, sw.cfg and notes.txt; the file list shows just the program.
    EXPECT_EQ(itemTexts(files), QStringList{"sw.exe"});

    // A double-click on sw.exe arms "Save changes"; the folder shown at the
    // moment of saving is the one stored.
    doubleClickItem(files, "sw.exe");
    EXPECT_TRUE(save->isEnabled());
    // This folder has no sw.exe. It shows that the button, once armed, stays armed when another
    // folder is opened, and that the save takes the folder shown now and not the one where sw.exe
    // was double-clicked.
    const fs::path other = root_ / "Other Game";
    fs::create_directories(other);
    std::ofstream(other / "x.map") << "demo";
    ASSERT_TRUE(openFolder(dir, QString::fromStdString(other.string())));
    EXPECT_TRUE(save->isEnabled());
    // Written in a helper: the page is busy meanwhile, "Save changes" disabled.
    QTest::mouseClick(save, Qt::LeftButton);
    // Checked with no turn of the event loop after the click, so it proves that the save was
    // started and not waited for.
    EXPECT_TRUE(form().setupPage()->saving());
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form().setupPage()->saving(); }, 15000));
    ASSERT_TRUE(listsSettle(form()));

    const QString stored = QString::fromStdString(other.string()) + "/";
    // Opened as binary so that the quotes and the CR LF at the end are compared byte for byte.
    std::ifstream cfg(root_ / "Kestrune.cfg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\"" + stored.toStdString() + "\"\r\n");
    EXPECT_EQ(form().gamePath().bytes(), stored.toStdString());
    // A finished save also moves the map list of the Options page over to the new folder, whose
    // one map is x.map.
    EXPECT_EQ(itemTexts(child<QAbstractItemView>("Mapper")), QStringList{"x.map"});
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(drive->isVisible() || dir->isVisible() || files->isVisible());
    EXPECT_TRUE(make->isEnabled());
    EXPECT_TRUE(closeProblems().isEmpty());
    Q_UNUSED(setup);
}

// A folder too long for its place is shown shortened in the middle, its last
// folder whole; the label keeps its place and size, and what is read out, the
// tooltip and what "Save changes" stores are the whole folder.
TEST_F(MainWindowTest, ALongFolderIsShownShortenedAndStoredWhole)
{
    form();
    auto* testPath = child<QLabel>("TestPath");
    const QRect place = testPath->geometry();
    // The shortest folder there is comes first, as the opposite case: with nothing cut there must
    // be no tooltip, and a long text shown before would leave one behind.
    form().setupPage()->storeFolder(kestrune::NativePath("/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form().setupPage()->saving(); }, 15000));
    EXPECT_EQ(testPath->text(), "/") << "a folder that fits is shown whole";
    EXPECT_EQ(testPath->toolTip(), "");
    EXPECT_EQ(testPath->geometry(), place);

    // A root this short starts the loop below at 119 + 14 = 133 characters at the most. The
    // padding length further down is an unsigned difference and would wrap to a huge number if the
    // folder had already grown past 183.
    ASSERT_LT(root_.string().size(), 120u);
    std::string folder = root_.string() + "/Program Files";
    for (int i = 0; folder.size() < 150; ++i)
        folder += "/common " + std::to_string(i);
    const std::string last = "/Shadow Warrior";
    // Pads the path to exactly 199 characters, 200 with the closing separator. With 150 characters
    // after the loop the filler is 200 - 1 - 15 - 150 - 1 = 33, and 150 + 1 + 33 + 15 = 199.
    folder += "/" + std::string(200 - 1 - last.size() - folder.size() - 1, 'x') + last;
    fs::create_directories(folder);
    fs::copy_file(KESTRUNE_STANDIN, fs::path(folder) / "sw.exe");
    const QString whole = QString::fromStdString(folder) + "/";
    ASSERT_EQ(whole.size(), 200);

    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    ASSERT_TRUE(openFolder(child<FolderList>("Dir1"), QString::fromStdString(folder)));
    ASSERT_TRUE(listsSettle(form()));
    // Run while browsing and again after the save, as the label is set on both occasions. The
    // ASSERT inside leaves just the lambda, not the test.
    auto shownShortened = [&](const char* when) {
        const QString shown = testPath->text();
        // U+2026 is the single ellipsis character, not three full stops.
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << when << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(last) + "/")) << when << ": " << shown.toStdString();
        // Measured with the label's own font, since a text that holds an ellipsis could still be
        // too wide and be clipped at the end, where the last folder stands.
        EXPECT_LE(testPath->fontMetrics().horizontalAdvance(shown), testPath->contentsRect().width()) << when;
        EXPECT_EQ(testPath->geometry(), place) << when;
        EXPECT_EQ(testPath->toolTip(), whole) << when;
        EXPECT_EQ(testPath->accessibleName(), whole) << when;
        // Asks through the accessibility interface as a screen reader does; the shortened text on
        // the label must not be what it gets.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(testPath);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), whole) << when;
    };
    shownShortened("browsing");

    doubleClickItem(child<QAbstractItemView>("File1"), "sw.exe");
    clickSave();
    std::ifstream cfg(root_ / "Kestrune.cfg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\"" + whole.toStdString() + "\"\r\n");
    EXPECT_EQ(form().gamePath().bytes(), whole.toStdString());
    shownShortened("stored");
    EXPECT_TRUE(closeProblems().isEmpty());
}

TEST_F(MainWindowTest, ChoosingADriveGivesOneTrailingSeparator)
{
    form();
    auto* drive = child<QComboBox>("Drive1");
    auto* dir = child<FolderList>("Dir1");
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    ASSERT_TRUE(openFolder(dir, QString::fromStdString(root_.string())));
    // How many drives are listed depends on the machine the test runs on, so the case with just
    // "/" has its own, shorter check.
    if (drive->count() < 2) {
        // Only one file system: choosing it again must still land on its root.
        ASSERT_TRUE(openFolder(dir, "/"));
        EXPECT_EQ(child<QLabel>("TestPath")->accessibleName(), "/");
        return;
    }
    drive->setCurrentIndex(1);
    ASSERT_TRUE(listsSettle(form()));
    EXPECT_EQ(dir->path(), drive->itemText(1));
    EXPECT_TRUE(child<QLabel>("TestPath")->accessibleName().endsWith('/'));
    // The root already ends in a separator, so adding one without looking gives "//", while a
    // mount such as "/mnt" does need one added.
    EXPECT_FALSE(child<QLabel>("TestPath")->accessibleName().endsWith("//"));
    drive->setCurrentIndex(0);
    ASSERT_TRUE(listsSettle(form()));
    EXPECT_EQ(child<QLabel>("TestPath")->accessibleName(), "/");
}

TEST_F(MainWindowTest, AFailedSaveChangesNothing)
{
    const fs::path cfg = root_ / "Kestrune.cfg";
    // Kestrune.cfg keeps the folder as a quoted line ended by CR LF, so a name with a line break
    // in it has to be refused rather than spread over two lines.
    const fs::path lineBreak = root_ / "Line\nBreak";
    fs::create_directories(lineBreak);
    std::ofstream(lineBreak / "sw.exe") << "x";
    const struct {
        const char* name;
        // The fault is set up by a function so that it can wait until the window has read a good
        // config; made earlier, it would be a failed load and not a failed save.
        std::function<void()> make; // once the window has loaded
        fs::path folder; // the folder chosen
        const char* reason;
    } faults[] = {
        {"a pipe in place of Kestrune.cfg",
         [&] {
             fs::remove(cfg);
             // Opening a pipe with nobody at the other end blocks, so the save has to look at the
             // kind of file before it opens it.
             ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0);
         },
         game_, "it is not a regular file"},
        {"a folder in place of Kestrune.cfg",
         [&] {
             fs::remove(cfg);
             fs::create_directory(cfg);
         },
         game_, "it is a folder, not a file"},
        {"a folder whose name holds a line break", [] {}, lineBreak, "line break"},
    };
    for (const auto& fault : faults) {
        form();
        fault.make();
        // symlink_status() looks without opening, so it is harmless on a pipe. The kind is noted
        // after the fault is made, to be compared once the save has failed.
        const auto kind = fs::symlink_status(cfg).type();
        QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
        auto* dir = child<FolderList>("Dir1");
        ASSERT_TRUE(openFolder(dir, QString::fromStdString(fault.folder.string()))) << fault.name;
        doubleClickItem(child<QAbstractItemView>("File1"), "sw.exe");
        clickSave();

        const QStringList problems = closeProblems();
        ASSERT_EQ(problems.size(), 1) << fault.name;
        EXPECT_TRUE(problems[0].contains(QString::fromStdString(cfg.string()))) << problems[0].toStdString();
        EXPECT_TRUE(problems[0].contains(fault.reason)) << problems[0].toStdString();
        // The folder in use must still be the old one: taking over the new one before the save has
        // succeeded would leave the program and its config file in disagreement.
        EXPECT_EQ(form().gamePath().bytes(), gameFolder().toStdString()) << fault.name;
        EXPECT_EQ(fs::symlink_status(cfg).type(), kind) << fault.name << ": what lies there stays";
        EXPECT_TRUE(child<QPushButton>("Command5")->isEnabled()) << "the user can try again";
        // The Setup page's tab is not brought to the front in this test, so isVisible() would not
        // tell; isHidden() asks about the list's own state.
        EXPECT_FALSE(child<FolderList>("Dir1")->isHidden()) << "still changing";

        // The window goes before the file is put right, so the next round starts with a new window
        // that loads the restored config. remove_all() copes with a file, a pipe or a folder in
        // that place.
        form_.reset();
        fs::remove_all(cfg);
        writeConfig("\"" + gameFolder().toStdString() + "\"\r\n");
    }
}

TEST_F(MainWindowTest, ABadConfigGivesAnEmptyFolderAndAMessage)
{
    const fs::path cfg = root_ / "Kestrune.cfg";
    // Here the fault is in place before the window loads. The last two cases stand on either side
    // of a limit on the line's length: 70004 bytes are refused as a line, while 5004 bytes are
    // read and then refused as a folder.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* problem; // a part of the one message; none when empty
    } cases[] = {
        {"missing: a first run, no problem", [&] { fs::remove(cfg); }, ""},
        {"a folder",
         [&] {
             fs::remove(cfg);
             fs::create_directory(cfg);
         },
         "it is a folder, not a file"},
        {"a pipe",
         [&] {
             fs::remove(cfg);
             ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0);
         },
         "it is not a regular file"},
        {"a link to /dev/zero",
         [&] {
             fs::remove(cfg);
             // /dev/zero has no end and no line break, so the check has to follow the link and
             // look at its target before reading.
             fs::create_symlink("/dev/zero", cfg);
         },
         "it is not a regular file"},
        {"1 GB of NUL bytes",
         [&] {
             writeConfig("");
             // Lengthening the file fills it with NUL bytes without writing them, so the case is
             // cheap to set up. There is no line break in its 1,073,741,824 bytes, so reading has
             // to stop at a limit and not at the end of the line.
             fs::resize_file(cfg, std::uintmax_t(1) << 30);
         },
         "its first line is longer than"},
        {"a folder far longer than the system allows", [&] { writeConfig("\"/" + std::string(70000, 'a') + "/\""); },
         "its first line is longer than"},
        {"a folder a little longer than the system allows",
         [&] { writeConfig("\"/" + std::string(5000, 'a') + "/\""); }, "longer than this system allows"},
    };
    for (const auto& c : cases) {
        c.make();
        // The size is noted for a regular file and is empty otherwise, which also covers the
        // missing file: loading must neither change nor create Kestrune.cfg.
        const std::string before = fs::is_regular_file(cfg) ? std::to_string(fs::file_size(cfg)) : "";
        form();
        EXPECT_TRUE(form().isVisible()) << c.name;
        EXPECT_EQ(form().gamePath().bytes(), "") << c.name;
        EXPECT_EQ(child<QLabel>("TestPath")->accessibleName(), "") << c.name;
        const QStringList problems = closeProblems();
        // A missing config is the one case without a message; the folder is empty as in the
        // others.
        if (*c.problem == '\0') {
            EXPECT_TRUE(problems.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(problems.size(), 1) << c.name;
            EXPECT_TRUE(problems[0].contains("Kestrune.cfg")) << problems[0].toStdString();
            EXPECT_TRUE(problems[0].contains(c.problem)) << problems[0].toStdString();
        }
        EXPECT_EQ(fs::is_regular_file(cfg) ? std::to_string(fs::file_size(cfg)) : "", before) << c.name;
        form_.reset();
        // Removes the link itself, not /dev/zero behind it.
        fs::remove_all(cfg);
    }

    // A file given as the game folder: the map list and "here" say so.
    writeConfig("\"" + (game_ / "sw.cfg").string() + "/\"\r\n");
    form();
    // Reads and closes the map list's message first, so that the count after the click on "here"
    // covers the start alone.
    QStringList problems = closeProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("it is not a folder")) << problems[0].toStdString();
    QTest::mouseClick(child<QLabel>("Label3"), Qt::LeftButton, {}, QPoint(3, 3));
    // Working out a start goes on after the click, so the message is collected once the launcher
    // has nothing pending.
    problems = startProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("is a file, not a folder")) << problems[0].toStdString();
}

TEST_F(MainWindowTest, WebSiteOpensTheHomePage)
{
    UrlRecorder handler;
    // Both schemes are caught, so no real browser opens whichever one the home page uses.
    QDesktopServices::setUrlHandler("https", &handler, "open");
    QDesktopServices::setUrlHandler("http", &handler, "open");
    form();
    child<TabControl>("SSTab1")->setCurrentIndex(3);
    QTest::mouseClick(child<QPushButton>("Command9"), Qt::LeftButton);
    // Taken back before the first ASSERT: that one can leave the test early, and the handlers,
    // which hold for the whole process, would then point to a destroyed object.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(handler.opened.size(), 1);
    EXPECT_EQ(handler.opened[0], QUrl(QString::fromUtf8(kestrune::decor::kHomePage)));
    EXPECT_TRUE(form().isVisible());
}

TEST_F(MainWindowTest, SayonaraAndClosingEndTheProgram)
{
    for (bool byClose : {false, true}) {
        kestrune::app::Program program;
        program.showMainWindow();
        Form1* main = program.mainWindow();
        ASSERT_NE(main, nullptr);
        // Queued so that it runs once exec() below is turning; quitting before the loop runs would
        // have no effect on it.
        QTimer::singleShot(0, main, [main, byClose] {
            if (byClose) {
                main->close();
            } else {
                main->findChild<TabControl*>("SSTab1")->setCurrentIndex(3);
                QTest::mouseClick(main->findChild<QPushButton*>("Command2"), Qt::LeftButton);
            }
        });
        QTimer guard;
        guard.setSingleShot(true);
        bool timedOut = false;
        // Ends the loop with code 1 after five seconds, so a program that fails to quit makes a
        // failed test and not one that hangs.
        QObject::connect(&guard, &QTimer::timeout, [&] { timedOut = true; QApplication::exit(1); });
        guard.start(5000);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(program.mainWindow(), nullptr);
        EXPECT_EQ(program.viewer(), nullptr) << "quitting loads no window";
    }
}

TEST_F(MainWindowTest, ReturnPressesTheFocusedButton)
{
    form();
    child<TabControl>("SSTab1")->setCurrentIndex(3);
    QSignalSpy help(&form(), &Form1::helpRequested);
    QSignalSpy about(&form(), &Form1::aboutRequested);
    auto* button = child<QPushButton>("Command7");
    button->setFocus(Qt::TabFocusReason);
    // Qt has separate codes for the main Return key and the keypad's Enter, so a handler for just
    // one of them would pass here and fail on the second button.
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(help.count(), 1) << "\"Help\"";
    child<QPushButton>("Command3")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(child<QPushButton>("Command3"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(about.count(), 1) << "\"About\", with the keypad's Enter";

    // Return on a control that is no button presses nothing.
    child<TabControl>("SSTab1")->setCurrentIndex(1);
    auto* monst = child<QCheckBox>("monst");
    monst->setFocus(Qt::TabFocusReason);
    QTest::keyClick(monst, Qt::Key_Return);
    EXPECT_FALSE(monst->isChecked());
    // Still one request each from before: the Return on the tick box must not reach a button by
    // way of the window either.
    EXPECT_EQ(help.count() + about.count(), 2);
}

TEST_F(MainWindowTest, AMessageWhileTheWindowLoadsOpensAboveItWithTheFocus)
{
    fs::remove(root_ / "Kestrune.cfg");
    fs::create_directories(root_ / "Kestrune.cfg"); // a folder: it cannot be read
    form(); // shows the window and lets the event loop run
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &form()) << "it belongs to the window it blocks";
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(QTest::qWaitForWindowActive(box)) << "it has the focus";
    // Sent to the control with the focus inside the box, as a real key would be; the box itself
    // stands in when it has none.
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    const QPointer<QMessageBox> answered = box; // it goes once closed
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answered || !answered->isVisible(); }, 10000)) << "Return answered it";
    EXPECT_TRUE(closeProblems().isEmpty());
}

TEST_F(MainWindowTest, AFolderWhoseNameIsNotUtf8CanBeOpenedAndStored)
{
    Form1& f = form();
    // In Latin-1 the byte E9 is an accented e, but alone at the end of a name it is not valid
    // UTF-8, so turning the name into a QString and back would lose it.
    const std::string odd = "caf\xe9";
    fs::create_directories(root_ / odd);
    fs::copy_file(KESTRUNE_STANDIN, root_ / odd / "sw.exe");
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    auto* dir = child<FolderList>("Dir1");
    ASSERT_TRUE(openFolder(dir, QString::fromStdString(root_.string())));
    const QString shown = QString::fromUtf8("caf\xef\xbf\xbd"); // with a replacement mark
    // The row is found by its shown text, replacement mark included, so the list has to get back
    // to the folder's real bytes by some other way than that text.
    doubleClickItem(dir, shown);
    ASSERT_TRUE(listsSettle(f));
    EXPECT_EQ(dir->nativePath(), QByteArray::fromStdString((root_ / odd).string()));
    EXPECT_EQ(itemTexts(child<QAbstractItemView>("File1")), QStringList{"sw.exe"});
    EXPECT_TRUE(child<QLabel>("TestPath")->accessibleName().endsWith(shown + "/"));
    doubleClickItem(child<QAbstractItemView>("File1"), "sw.exe");
    clickSave();
    std::ifstream cfg(root_ / "Kestrune.cfg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\"" + (root_ / odd).string() + "/\"\r\n") << "the name's own bytes";
    EXPECT_TRUE(closeProblems().isEmpty());
}

TEST_F(MainWindowTest, ANewerFolderRequestWinsOverAnOlderOne)
{
    form();
    auto* dir = child<FolderList>("Dir1");
    QSignalSpy changed(dir, &FolderList::pathChanged);
    // The two requests follow each other with no turn of the event loop between them, so the first
    // cannot have been reported when the second replaces it.
    dir->setPath(QString::fromStdString(root_.string()));
    dir->setPath(gameFolder());
    ASSERT_TRUE(listsSettle(form()));
    // Exactly one signal: an answer to the older request must be dropped, not shown for a moment
    // first.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toString(), QString::fromStdString(game_.string()));
    // The path has no closing separator although gameFolder(), which was asked for, ends in one.
    EXPECT_EQ(dir->path(), QString::fromStdString(game_.string()));
}

TEST_F(MainWindowTest, SavingShowsTheMapsTheSetupPageReadWithoutReadingAgain)
{
    Form1& f = form();
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    ASSERT_TRUE(openFolder(child<FolderList>("Dir1"), gameFolder()));
    // Written after the folder was read: what is shown is what was read.
    std::ofstream(game_ / "later.map") << "demo";
    doubleClickItem(child<QAbstractItemView>("File1"), "sw.exe");
    clickSave();
    EXPECT_FALSE(f.optionsPage()->mapsPending()) << "nothing left to read";
    // later.map is on disk by now, so its absence shows that the maps were handed over from the
    // Setup page's read and not read again.
    EXPECT_EQ(itemTexts(child<QAbstractItemView>("Mapper")), (QStringList{"A.MAP", "b.map", "c.Map"}));
    EXPECT_EQ(form().gamePath().bytes(), gameFolder().toStdString());
}

// A FUSE file system that never answers (tests/support/stuck_fuse.cpp): its
// daemon takes every request and answers none, so whoever asks it waits in
// the kernel for good. The check runs in a fresh copy of this test program
// that joins the mount's namespace; that copy must end as any test program
// does, stuck helpers or not. Its helpers are given a silence shorter than
// the program's own, which it waits out several times.
TEST_F(MainWindowTest, AMountThatNeverAnswersIsOfferedAndOnlyItsHelpersWait)
{
    // This part runs in the second process, started by runInside() at the end of the test; in the
    // first process there is no mount point to be inside of, and control goes on below.
    if (const char* stuck = StuckMount::insideMountPoint()) {
        const QString mount = QString::fromLocal8Bit(stuck);
        auto held = [log = StuckMount::insideLog()] { return StuckMount::heldIn(log); };
        Form1& f = form(); // shown, its lists read
        auto* drive = child<QComboBox>("Drive1");
        EXPECT_EQ(drive->itemText(0), "/");
        const int at = drive->findText(mount);
        ASSERT_GT(at, 0) << "the mount is offered, as the mount table has it";
        EXPECT_EQ(held(), 0) << "telling the drives asked the mount";

        // Chosen: the folder list's read waits on the mount in a helper
        // process, and the window goes on answering.
        QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
        drive->setCurrentIndex(at);
        EXPECT_TRUE(f.setupPage()->folderList()->isReading());
        ASSERT_TRUE(QTest::qWaitFor([&] { return held() > 0; }, 10000)) << "the read never asked the mount";
        EXPECT_GE(kestrune::platform::reapHelpers(), 1u) << "the read waits in a helper process";
        // The ticks prove that the event loop kept turning. At 10 ms apart, a silence of 2000 ms
        // has room for about 200 of them, so asking for more than 50 allows for a slow machine.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        // The silence allowed to a helper plus five seconds, 7000 ms with the setting used below.
        // It is worked out from the setting so that changing one does not break the other.
        const int limit = static_cast<int>(kestrune::platform::helperSilence().count()) + 5000;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.setupPage()->folderList()->isReading(); }, limit));
        EXPECT_GT(ticks, 50) << "the window's timers ran while the mount was asked";
        const QStringList problems = closeProblems();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems[0], "Could not read the folder " + mount + ": its file system does not answer.");

        // The viewer asked to read its sw.cfg: its helper waits as well, and
        // the viewer closes all the same.
        const int heldBefore = held();
        auto viewer = std::make_unique<Form2>();
        viewer->prepare(kestrune::NativePath(std::string(stuck) + '/'), {});
        EXPECT_TRUE(viewer->isPreparing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return held() > heldBefore; }, 10000)) << "the viewer never asked the mount";
        // Destroying the viewer must not wait for its helper, which would hang here for good.
        viewer.reset();

        // The first start's search, a Steam library on the mount: that place
        // is given up once its helper has said nothing for a while, and the
        // search goes on with the next one in a new helper.
        const fs::path home = root_ / "home";
        fs::create_directories(home / ".local/share/Steam/steamapps");
        // The library file names just the stuck mount, so the folder under Games can be found only
        // if the search goes on after that place.
        std::ofstream(home / ".local/share/Steam/steamapps/libraryfolders.vdf")
            << "\"libraryfolders\" { \"1\" { \"path\" \"" << stuck << "\" } }";
        fs::create_directories(home / "Games/sw");
        std::ofstream(home / "Games/sw/sw.exe") << "x";
        std::ofstream(home / "Games/sw/SW.GRP") << "x";
        std::atomic<bool> cancel {false};
        const kestrune::FinderResult found = kestrune::platform::findInstalledGamesApart(home, false, cancel);
        // The search reports resolved paths, so the expected one is resolved too; the temporary
        // directory may itself be reached through a link.
        EXPECT_EQ(found.folders, std::vector<fs::path> {fs::canonical(home / "Games/sw")});
        EXPECT_FALSE(found.complete) << "a place was given up";

        // With a port on the PATH, the helper after the one given up knows it
        // still, and offers the data alone with it; a PATH folder on the mount
        // is given up as well, and the search goes on without ports.
        const fs::path bin = root_ / "bin";
        fs::create_directories(bin);
        fs::copy_file(KESTRUNE_STANDIN, bin / "voidsw");
        fs::create_directories(home / ".jfsw");
        std::ofstream(home / ".jfsw/SW.GRP") << "x";
        // The folder .jfsw holds just the game's data, with no program beside it. It counts as a
        // find here because a port that can run it is on the search path.
        const kestrune::FinderResult withPort
            = kestrune::platform::findInstalledGamesApart(home, false, cancel, {}, {bin.string(), {}});
        EXPECT_EQ(withPort.folders,
                  (std::vector<fs::path> {fs::canonical(home / "Games/sw"), fs::canonical(home / ".jfsw")}));
        // Ports and folders go together by position: the first folder has its own sw.exe and so an
        // empty port, the second is paired with voidsw.
        ASSERT_EQ(withPort.ports.size(), 2u);
        EXPECT_TRUE(withPort.ports[0].empty());
        EXPECT_EQ(withPort.ports[1].path, (bin / "voidsw").string());
        // The stuck folder comes before bin in the search path. When it is given up no port is
        // known at all, not even the one in bin, so the data alone in .jfsw is no longer offered.
        const kestrune::FinderResult stuckPath = kestrune::platform::findInstalledGamesApart(
            home, false, cancel, {}, {std::string(stuck) + ":" + bin.string(), {}});
        EXPECT_EQ(stuckPath.folders, std::vector<fs::path> {fs::canonical(home / "Games/sw")});
        EXPECT_FALSE(stuckPath.complete);

        // The window closes, and the test program ends.
        form_.reset();
        return;
    }

    const fs::path mountPoint = root_ / "stuck";
    fs::create_directories(mountPoint);
    StuckMount mount(KESTRUNE_STUCK_FUSE, mountPoint, root_ / "fuse.log");
    // Where the mount cannot be set up the test is skipped with the reason; an error in a mount
    // that should have worked is a failure instead.
    if (!mount.skip().empty())
        GTEST_SKIP() << mount.skip();
    ASSERT_EQ(mount.error(), "");
    // Two seconds: room enough for a helper's start on a busy machine.
    EXPECT_EQ(mount.runInside("MainWindowTest.AMountThatNeverAnswersIsOfferedAndOnlyItsHelpersWait",
                              {"KESTRUNE_HELPER_SILENCE_MS=2000"}, std::chrono::seconds(60)),
              "");
}

// VoidSW's addons folder on a mount that never answers: the Options page's
// search for add-ons gives it up and says so as for a folder the map list
// cannot read, once, not again at each new search.
TEST_F(MainWindowTest, AnAddonsFolderThatNeverAnswersIsToldOnce)
{
    if (const char* stuck = StuckMount::insideMountPoint()) {
        // The mount is the addons folder itself, so its parent is the game folder that the page is
        // given.
        const fs::path game = fs::path(stuck).parent_path();
        kestrune::windows::OptionsPage page; // shown: a problem is shown in front of its window
        page.show();
        page.setPort(kestrune::Port::VoidSW);
        const int limit = static_cast<int>(kestrune::platform::helperSilence().count()) + 5000;
        // The same page searches twice: the first round must give one message and the second none,
        // so what has been told has to be remembered from one search to the next.
        for (const int told : {1, 0}) {
            page.setMaps(kestrune::NativePath(game.string() + "/"), {}, {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return !page.mapsPending(); }, limit));
            const QStringList problems = closeProblems();
            ASSERT_EQ(problems.size(), told);
            if (told) {
                EXPECT_EQ(problems[0], QString::fromStdString("Kestrune could not read " + std::string(stuck)
                                                              + ": its file system does not answer."));
            }
        }
        // Without this the second round's silence could just mean that the mount was not searched
        // at all.
        EXPECT_GE(StuckMount::heldIn(StuckMount::insideLog()), 1) << "the search never asked the mount";
        return;
    }

    // VoidSW's add-ons: those of the GOG copy it finds in the home folder.
    const fs::path home = root_ / "home";
    // The layout has to match where the search looks below the home folder, which is why HOME is
    // pointed at this temporary one when the second process starts.
    const fs::path mountPoint = home / "GOG Games" / "Shadow Warrior Classic Redux" / "game" / "addons";
    fs::create_directories(mountPoint);
    StuckMount mount(KESTRUNE_STUCK_FUSE, mountPoint, root_ / "fuse.log");
    if (!mount.skip().empty())
        GTEST_SKIP() << mount.skip();
    ASSERT_EQ(mount.error(), "");
    EXPECT_EQ(mount.runInside("MainWindowTest.AnAddonsFolderThatNeverAnswersIsToldOnce",
                              {"KESTRUNE_HELPER_SILENCE_MS=1000", "HOME=" + home.string()}, std::chrono::seconds(60)),
              "");
}

TEST_F(MainWindowTest, TheMainWindowIsMadeWhileTheSplashShowsAndIsWholeWhenOkComes)
{
    kestrune::app::Program program;
    program.start();
    Form5* splash = program.splash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash->command1()->isVisible(); }, 10000)) << "the splash offers \"Ok\"";
    // Kept from before "Ok" is pressed and compared afterwards: the same pointer shows that the
    // window was brought up and not made a second time.
    Form1* made = program.mainWindow();
    ASSERT_NE(made, nullptr) << "made while the splash shows";
    EXPECT_TRUE(made->isMade());
    EXPECT_FALSE(made->isVisible());

    QTest::mouseClick(splash->command1(), Qt::LeftButton);
    ASSERT_EQ(program.mainWindow(), made) << "\"Ok\" shows the window made";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made));
    EXPECT_TRUE(listsSettle(*made));
    EXPECT_EQ(made->findChild<QLabel*>("TestPath")->accessibleName(), gameFolder()) << "the stored folder was read";
    // The three maps of the fixture's folder, so the lists were filled for a window made ahead of
    // time as well.
    EXPECT_EQ(made->optionsPage()->findChild<QAbstractItemView*>("Mapper")->model()->rowCount(), 3);

    // Every page is there and turns up at a click on its tab, its controls named for a screen reader.
    auto* tabs = made->findChild<TabControl*>("SSTab1");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    const char* const pages[] = {"RunPage", "OptionsPage", "SetupPage", "ExitPage"};
    // Page 0 is in front at the start, so it comes last; clicked first, it would pass even if
    // clicks did nothing.
    for (int i : {1, 2, 3, 0}) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        EXPECT_EQ(tabs->currentIndex(), i);
        EXPECT_EQ(tabs->page(i)->objectName(), pages[i]);
        EXPECT_TRUE(tabs->page(i)->isVisible()) << pages[i];
    }
    QAccessibleInterface* here = QAccessible::queryAccessibleInterface(made->findChild<QWidget*>("Label3"));
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(here->text(QAccessible::Name), "here");
    QAccessibleInterface* c = QAccessible::queryAccessibleInterface(made->findChild<QWidget*>("Command6"));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->text(QAccessible::Description).isEmpty());
    program.quit();
}

TEST_F(MainWindowTest, OkBeforeTheMainWindowIsWholeShowsItWhole)
{
    kestrune::app::Program program;
    program.start();
    program.showMainWindow(); // as "Ok" does, before any turn of the event loop
    Form1* main = program.mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isMade());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    EXPECT_EQ(main->findChild<TabControl*>("SSTab1")->count(), 4);
    EXPECT_NE(main->runPage(), nullptr);
    EXPECT_NE(main->optionsPage(), nullptr);
    EXPECT_NE(main->setupPage(), nullptr);
    EXPECT_TRUE(listsSettle(*main));
    // The turns that would have made it, after the splash's first paint, find
    // nothing left to make.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program.splash()));
    // A fixed number of turns, because work that is not supposed to happen gives no signal to wait
    // for.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(main->findChild<TabControl*>("SSTab1")->count(), 4);
    // Counting the tabs alone could miss a second page made but not added to them; this looks
    // among the window's descendants.
    EXPECT_EQ(main->findChildren<RunPage*>().size(), 1);
    program.quit();
}

namespace {

// The program started and "Ok" pressed: its main window, shown, its lists
// read; null when it did not come.
Form1* shownMainWindow(kestrune::app::Program& program)
{
    // Goes straight on to the main window without waiting for the splash to offer its button.
    program.start();
    program.showMainWindow();
    Form1* main = program.mainWindow();
    if (!main || !QTest::qWaitForWindowExposed(main) || !listsSettle(*main)) {
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the caller stops on the null pointer.
        ADD_FAILURE() << "the main window did not come, or its lists were not read";
        return nullptr;
    }
    return main;
}

} // namespace

// "Sayonara" keeps the options set for the next start: the windows go at
// once, and the file is written meanwhile (flushed to disk, which a busy
// disk can make take a while).
TEST_F(MainWindowTest, SayonaraKeepsTheOptionsWithTheWindowsGoneAtOnce)
{
    kestrune::app::Program program;
    Form1* main = shownMainWindow(program);
    ASSERT_NE(main, nullptr);
    auto* monst = main->findChild<QCheckBox*>("monst");
    QTest::mouseClick(monst, Qt::LeftButton, {}, QPoint(4, monst->height() / 2));
    ASSERT_TRUE(monst->isChecked());
    // Folder and options are copied before quit(), because the window they come from is on its way
    // out while the file is still being polled below.
    const kestrune::NativePath folder = main->gamePath();
    const kestrune::LaunchOptions set = main->optionsPage()->launchOptions();
    program.quit();
    EXPECT_FALSE(main->isVisible()) << "the window goes at once";
    const fs::path file = kestrune::windows::OptionsMemory::defaultFile();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const kestrune::RememberedOptions kept = kestrune::readRememberedOptions(file);
            // Null as long as the file has no entry for this folder. Comparing the whole set of
            // options then makes the wait go on until the file holds just what was set.
            const kestrune::LaunchOptions* options = kestrune::rememberedFor(kept, folder);
            return options && *options == set;
        },
        15000))
        << "the options set are not in " << file;
}

// "Sayonara" right after "Save changes": the program ends once the save has,
// and Kestrune.cfg holds the folder saved, whole.
TEST_F(MainWindowTest, SayonaraRightAfterASaveFindsItWholeOnDisk)
{
    kestrune::app::Program program;
    Form1* main = shownMainWindow(program);
    ASSERT_NE(main, nullptr);
    const fs::path other = root_ / "Other Game";
    fs::create_directories(other);
    QSignalSpy ended(qApp, &QCoreApplication::aboutToQuit);
    main->setupPage()->storeFolder(kestrune::NativePath(other.string() + "/"));
    // The save has to be under way when the program is told to quit; if it had already ended, the
    // test would prove nothing about the order of the two.
    ASSERT_TRUE(main->setupPage()->saving());
    program.quit();
    EXPECT_FALSE(main->isVisible()) << "the window goes at once";
    // The end comes through the event loop once the save is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.mainWindow() == nullptr; }, 15000));
    // Read after the main window is gone, so this is the file as the ended program leaves it: the
    // new folder in full, not the old one and not a part.
    std::ifstream cfg(root_ / "Kestrune.cfg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\"" + other.string() + "/\"\r\n");
}
