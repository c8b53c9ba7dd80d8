// The main window by keyboard: turning the pages, and Tab through every
// control in the order the pages give.

#include "main_window_fixture.h"

#include "windows/main/tab_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>

using namespace kestrune::windows;

using namespace kestrune::testing;

namespace {

// Presses keys in the main window and checks which page is current, which control has the focus
// and, in lists, which row is current; the last group compares pictures of a control without and
// with the focus. The tests share one path: activate the window, bring page and controls into the
// state the case names, set the focus, then act and compare. Controls go by their object names in
// the tables, not by what they show. The window has to be active first, because Qt gives no widget
// the application's focus in an inactive window.
class KeyboardTest : public MainWindowTest {
protected:
    Form1& activeForm()
    {
        Form1& f = form();
        f.activateWindow();
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile
        // in a function that returns one. The test goes on after a failure here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }
    TabControl* tabs() { return child<TabControl>("SSTab1"); }
    // With no focus widget the answer is "none", so a lost focus shows up as a readable mismatch
    // instead of a null dereference.
    static QString focusName()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none";
    }
};

} // namespace

namespace {

struct CtrlTabStep {
    const char* focus; // the control that has the focus when the keys are pressed
    int page; // the page shown then
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The page current after the one key press, counted from 0.
    int after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failing case is printed as raw bytes.
void PrintTo(const CtrlTabStep& s, std::ostream* os) { *os << s.focus << " on page " << s.page; }

// WithParamInterface and not TestWithParam, which would bring in a second Test base beside the one
// the fixture already has.
class CtrlTabTest : public KeyboardTest, public ::testing::WithParamInterface<CtrlTabStep> {};

constexpr auto kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

TEST_P(CtrlTabTest, CtrlTabTurnsThePagesWhereverTheFocusIs)
{
    const CtrlTabStep& s = GetParam();
    activeForm();
    // click() also works on a box whose page is not shown, so this can come before the page is
    // turned.
    child<QCheckBox>("usemap")->click(); // so that the map list can take the focus
    // The page is turned before the focus is set: a control on a hidden page does not become the
    // focus widget, and the assertion below would stop the test.
    tabs()->setCurrentIndex(s.page);
    QWidget* focus = child<QWidget>(s.focus);
    focus->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName().toStdString(), s.focus);
    QTest::keyClick(focus, s.key, s.modifiers);
    EXPECT_EQ(tabs()->currentIndex(), s.after);
    // The focus leaves the page that was turned away with the page, for the tab row.
    const bool onPage = tabs()->page(s.page)->isAncestorOf(focus);
    // s.page is the page turned away from, not the new one. Level on page 1 is hidden with its
    // page, so the tab row is expected to have the focus; a control outside that page, such as the
    // tab row itself, is expected to keep it.
    EXPECT_EQ(focusName().toStdString(), onPage ? "SSTab1" : s.focus);
}

// The four pages form a ring: forward from 3 comes 0, back from 0 comes 3. Qt reports a real
// Shift+Tab as Key_Backtab, so both forms of the backward key are tried.
INSTANTIATE_TEST_SUITE_P(
    Keys, CtrlTabTest,
    ::testing::Values(CtrlTabStep {"SSTab1", 0, Qt::Key_Tab, kCtrl, 1},
                      CtrlTabStep {"SSTab1", 3, Qt::Key_Tab, kCtrl, 0}, // round the row
                      CtrlTabStep {"SSTab1", 0, Qt::Key_Backtab, kCtrlShift, 3},
                      CtrlTabStep {"SSTab1", 0, Qt::Key_Tab, kCtrlShift, 3}, // Shift+Tab as a test sends it
                      CtrlTabStep {"Label3", 0, Qt::Key_Tab, kCtrl, 1},
                      CtrlTabStep {"Picture2", 0, Qt::Key_Tab, kCtrl, 1},
                      CtrlTabStep {"monst", 1, Qt::Key_Tab, kCtrl, 2},
                      CtrlTabStep {"Level", 1, Qt::Key_Tab, kCtrl, 2},
                      CtrlTabStep {"Level", 1, Qt::Key_Backtab, kCtrlShift, 0},
                      CtrlTabStep {"Mapper", 1, Qt::Key_Tab, kCtrl, 2},
                      CtrlTabStep {"Command8", 2, Qt::Key_Backtab, kCtrlShift, 1},
                      CtrlTabStep {"Command7", 3, Qt::Key_Tab, kCtrl, 0},
                      CtrlTabStep {"Command6", 3, Qt::Key_Backtab, kCtrlShift, 2},
                      CtrlTabStep {"Dummy", 1, Qt::Key_Tab, kCtrl, 2}),
    [](const auto& info) {
        const CtrlTabStep& s = info.param;
        // Test names must be unique and free of blanks and punctuation. The key is part of the
        // name because two cases differ in nothing else: CtrlShiftBacktabOnSSTab1OfPage0 and
        // CtrlShiftTabOnSSTab1OfPage0.
        return std::string(s.modifiers & Qt::ShiftModifier ? "CtrlShift" : "Ctrl")
            + (s.key == Qt::Key_Tab ? "Tab" : "Backtab") + "On" + s.focus + "OfPage" + std::to_string(s.page);
    });

TEST_F(KeyboardTest, ArrowKeysOnTheTabRow)
{
    activeForm();
    tabs()->setFocus(Qt::TabFocusReason);
    struct Step {
        Qt::Key key;
        int after;
    };
    // One walk, each step starting on the page the step before left: 0, 1, 2, 3, 0, 3, 2, 1, 0.
    // Right and Down go forward, Left and Up back, and each direction crosses the end of the row
    // once.
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Right, 3}, {Qt::Key_Right, 0},
                          {Qt::Key_Left, 3},  {Qt::Key_Up, 2},   {Qt::Key_Left, 1},  {Qt::Key_Up, 0}};
    for (const Step& s : steps) {
        QTest::keyClick(tabs(), s.key);
        EXPECT_EQ(tabs()->currentIndex(), s.after);
        EXPECT_EQ(focusName(), "SSTab1") << "the focus stays on the tab row";
    }
}

namespace {

// What has to be done before the control can be used: tick usemap for the map list, press Command8
// for the lists of the Setup page, or also open the game folder so that the file list has rows.
enum class Make { MapsInUse, Changing, GameOpened };

// An arrow key on a control of a page, with its current row first or last
// (for the lists), and the row it stands on afterwards.
struct ArrowInControl {
    const char* name;
    const char* control;
    int page;
    Make make;
    Qt::Key key;
    bool fromLast; // the list's last row is current first, else its first one
    int rowsMoved; // from there: -1 up, 0 stays, 1 down
};

void PrintTo(const ArrowInControl& c, std::ostream* os) { *os << c.name; }

class ArrowInControlTest : public KeyboardTest, public ::testing::WithParamInterface<ArrowInControl> {};

} // namespace

// The arrows move within a list, and at its end do nothing: the page stays,
// and so does the focus. The text boxes and the drive list leave the keys
// they do not use alone as well.
TEST_P(ArrowInControlTest, TheArrowsStayInTheControlAndNeverTurnThePage)
{
    const ArrowInControl& c = GetParam();
    activeForm();
    switch (c.make) {
    case Make::MapsInUse:
        child<QCheckBox>("usemap")->click();
        break;
    case Make::Changing:
        child<QPushButton>("Command8")->click();
        break;
    case Make::GameOpened:
        child<QPushButton>("Command8")->click();
        ASSERT_TRUE(openFolder(form().setupPage()->folderList(), gameFolder()));
        // The rows are counted below, so the lists must have stopped changing by then.
        ASSERT_TRUE(listsSettle(form()));
        break;
    }
    tabs()->setCurrentIndex(c.page);
    auto* w = child<QWidget>(c.control);
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << c.control;
    w->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName(), c.control);

    auto* list = qobject_cast<QAbstractItemView*>(w);
    auto* box = qobject_cast<QComboBox*>(w);
    // For a text box both casts give null: rows and start are 0, and no row is set or compared.
    const int rows = list ? list->model()->rowCount() : box ? box->count() : 0;
    const int start = c.fromLast ? rows - 1 : 0;
    if (list) {
        ASSERT_GT(rows, 0) << c.control;
        list->setCurrentIndex(list->model()->index(start, 0));
    } else if (box) {
        box->setCurrentIndex(start);
    }
    const auto row = [&] { return list ? list->currentIndex().row() : box ? box->currentIndex() : 0; };

    // Qt passes a key event that a widget ignores on to its parent, so an arrow the control has no
    // use for can reach the tab control, where arrows turn the page.
    QTest::keyClick(w, c.key);
    EXPECT_EQ(tabs()->currentIndex(), c.page) << "the page was turned";
    EXPECT_EQ(focusName(), c.control) << "the focus left the control";
    if (list || box) {
        // The clamp allows for short lists: Down on the first of three rows expects 0 + 1 = 1, but
        // with a single row it expects 0.
        EXPECT_EQ(row(), std::clamp(start + c.rowsMoved, 0, rows - 1)) << "rows: " << rows;
    }
}

// Up on the first row and Down on the last are the presses a list has no use for; Left and Right
// are tried because they turn the page on the tab row.
INSTANTIATE_TEST_SUITE_P(
    Keys, ArrowInControlTest,
    ::testing::Values(
        ArrowInControl {"DownOnTheLastMap", "Mapper", 1, Make::MapsInUse, Qt::Key_Down, true, 0},
        ArrowInControl {"UpOnTheFirstMap", "Mapper", 1, Make::MapsInUse, Qt::Key_Up, false, 0},
        ArrowInControl {"DownOnTheFirstMap", "Mapper", 1, Make::MapsInUse, Qt::Key_Down, false, 1},
        ArrowInControl {"RightOnAMap", "Mapper", 1, Make::MapsInUse, Qt::Key_Right, false, 0},
        ArrowInControl {"LeftOnAMap", "Mapper", 1, Make::MapsInUse, Qt::Key_Left, true, 0},
        ArrowInControl {"UpInTheLevelBox", "Level", 1, Make::MapsInUse, Qt::Key_Up, false, 0},
        ArrowInControl {"DownInTheSkillBox", "Skills", 1, Make::MapsInUse, Qt::Key_Down, false, 0},
        ArrowInControl {"DownOnTheLastFile", "File1", 2, Make::GameOpened, Qt::Key_Down, true, 0},
        ArrowInControl {"UpOnTheFirstFile", "File1", 2, Make::GameOpened, Qt::Key_Up, false, 0},
        ArrowInControl {"DownOnTheLastFolder", "Dir1", 2, Make::GameOpened, Qt::Key_Down, true, 0},
        ArrowInControl {"UpOnTheFirstFolder", "Dir1", 2, Make::GameOpened, Qt::Key_Up, false, 0},
        ArrowInControl {"RightOnAFolder", "Dir1", 2, Make::GameOpened, Qt::Key_Right, true, 0},
        ArrowInControl {"DownOnTheLastDrive", "Drive1", 2, Make::Changing, Qt::Key_Down, true, 0},
        ArrowInControl {"LeftOnADrive", "Drive1", 2, Make::Changing, Qt::Key_Left, false, 0},
        ArrowInControl {"RightOnADrive", "Drive1", 2, Make::Changing, Qt::Key_Right, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, TabReachesEveryControlInThePagesOrder)
{
    activeForm();
    const QStringList strip = {"TitleBars", "SSTab1"};
    struct Case {
        const char* what;
        int page;
        std::function<void()> prepare;
        QStringList order; // after the title strip and the tab control; the tile holder follows
    };
    // The cases share one window and build on each other, so their order matters: usemap is
    // clicked after the case that needs it unticked, and Command8 after the one that views the
    // Setup page. A second click on usemap would untick it again.
    const Case cases[] = {
        {"Run", 0, {}, {"Label3", "Picture2", "Command6", "Dummy"}},
        {"Options",
         1,
         {},
         {"Command6", "Dummy", "Command4", "monst", "nodemo", "nometers", "nopred", "usemap", "Level", "Skills",
          "UseSkillLevel"}},
        {"Options, the map list in use",
         1,
         [this] { child<QCheckBox>("usemap")->click(); },
         {"Command6", "Dummy", "Command4", "monst", "nodemo", "nometers", "nopred", "Mapper", "usemap", "Level",
          "Skills", "UseSkillLevel"}},
        {"Setup, viewing", 2, {}, {"Command6", "Dummy", "Command8"}},
        {"Setup, changing",
         2,
         [this] {
             child<QPushButton>("Command8")->click();
             child<QPushButton>("Command5")->setEnabled(true); // as after a double-click on sw.exe
         },
         {"Command6", "Dummy", "Drive1", "File1", "Dir1", "Command5"}},
        {"Exit", 3, {}, {"Command6", "Dummy", "Command7", "Command2", "Command3", "Command9"}},
    };
    for (const Case& c : cases) {
        tabs()->setCurrentIndex(c.page);
        if (c.prepare)
            c.prepare();
        // Picture1 stands at both ends because the walk has to close the ring. For Exit that makes
        // 1 + 2 + 6 + 1 = 10 names and nine key presses, the first name being noted before any
        // key.
        const QStringList expected = QStringList {"Picture1"} + strip + c.order + QStringList {"Picture1"};
        child<QWidget>("Picture1")->setFocus(Qt::TabFocusReason);
        QStringList forward {focusName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // The key goes to whatever has the focus now, as a user's would, so one wrong stop
            // shifts the names after it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focusName();
        }
        EXPECT_EQ(forward, expected) << c.what;
        // Starts where the forward walk ended, which is Picture1 again if that walk was right.
        QStringList backward {focusName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << focusName();
        }
        // Turned round so that both directions are compared with the same list.
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected) << c.what << ", backwards";
    }
}

namespace {

enum class Before { Nothing, MakeChanges, OpenTheGame, UseMaps, UseMapsWithoutAny };

struct FocusShown {
    const char* name;
    const char* control;
    int page;
    Before before;
};

void PrintTo(const FocusShown& c, std::ostream* os) { *os << c.name; }

class FocusShownTest : public KeyboardTest, public ::testing::WithParamInterface<FocusShown> {};

} // namespace

// Whatever takes the focus shows it: the picture around a control changes
// when the focus comes to it (a focus rectangle on the link, on a list's
// current item, or on the list when it has none).
TEST_P(FocusShownTest, TheFocusIsVisibleOnTheLinkAndEveryList)
{
    const FocusShown& c = GetParam();
    activeForm();
    tabs()->setCurrentIndex(c.page);
    switch (c.before) {
    case Before::Nothing:
        break;
    case Before::MakeChanges:
        child<QPushButton>("Command8")->click();
        break;
    case Before::OpenTheGame:
        child<QPushButton>("Command8")->click();
        ASSERT_TRUE(openFolder(form().setupPage()->folderList(), gameFolder()));
        break;
    case Before::UseMaps:
        child<QCheckBox>("usemap")->click();
        break;
    case Before::UseMapsWithoutAny:
        child<QCheckBox>("usemap")->click();
        form().optionsPage()->setMaps({}, {}, {});
        break;
    }
    // The focus waits on the tab row while the first picture is taken; had the preparation left it
    // on the control, both pictures would show it and be equal.
    tabs()->setFocus(Qt::TabFocusReason);
    auto* w = child<QWidget>(c.control);
    ASSERT_TRUE(w->isVisible() && w->isEnabled());
    // geometry() is in the parent's coordinates, so the parent is grabbed. The two extra pixels on
    // each side catch a mark drawn just outside the control: one of 100 by 50 gives a picture of
    // 104 by 54.
    const QRect around = w->geometry().adjusted(-2, -2, 2, 2);
    const QImage before = w->parentWidget()->grab(around).toImage();
    w->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName(), c.control);
    const QImage after = w->parentWidget()->grab(around).toImage();
    // One differing pixel is enough; what the mark looks like is not checked.
    EXPECT_NE(before, after) << "nothing shows the focus";
}

// File1 and Mapper come twice, with entries and without, since an empty list has no current item
// to draw the mark on.
INSTANTIATE_TEST_SUITE_P(
    Controls, FocusShownTest,
    ::testing::Values(FocusShown {"TheLink", "Label3", 0, Before::Nothing},
                      FocusShown {"TheDriveList", "Drive1", 2, Before::MakeChanges},
                      FocusShown {"TheFolderList", "Dir1", 2, Before::MakeChanges},
                      FocusShown {"TheFileListWithNoProgram", "File1", 2, Before::MakeChanges},
                      FocusShown {"TheFileListWithSwExe", "File1", 2, Before::OpenTheGame},
                      FocusShown {"TheMapList", "Mapper", 1, Before::UseMaps},
                      FocusShown {"TheMapListWithNoMaps", "Mapper", 1, Before::UseMapsWithoutAny}),
    [](const auto& info) { return std::string(info.param.name); });
