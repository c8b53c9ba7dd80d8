// The main window by keyboard: turning the pages, and Tab through every
// control in the order the pages give.

#include "main_window_fixture.h"

#include "windows/main/tab_control.h"

#include <QCheckBox>
#include <QPushButton>

using namespace kestrune::windows;

using namespace kestrune::testing;

namespace {

// Adds to the main window fixture what the key tests share: a window that is known to be active,
// the tab control, and the focus read as an object name so that it can be compared with the
// tables.
class KeyboardTest : public MainWindowTest {
protected:
    // Qt gives the application a focus widget only while one of its windows is active, so each
    // test calls this before it reads the focus. A wait that runs out is recorded as a failure but
    // does not stop the test, because an ASSERT cannot be used in a function that returns a value.
    Form1& activeForm()
    {
        Form1& f = form();
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }
    TabControl* tabs() { return child<TabControl>("SSTab1"); }
    // Gives "none" when nothing has the focus, so a lost focus shows up in a failed comparison
    // instead of being a null pointer read.
    static QString focusName()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none";
    }
};

} // namespace

TEST_F(KeyboardTest, CtrlTabTurnsThePagesWhereverTheFocusIs)
{
    activeForm();
    child<QCheckBox>("usemap")->click(); // so that the map list can take the focus
    struct Step {
        const char* focus; // the control that has the focus when the keys are pressed
        int page; // the page shown then
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int after;
    };
    const auto ctrl = Qt::ControlModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Step steps[] = {
        {"SSTab1", 0, Qt::Key_Tab, ctrl, 1},
        {"SSTab1", 3, Qt::Key_Tab, ctrl, 0}, // round the row
        {"SSTab1", 0, Qt::Key_Backtab, ctrlShift, 3},
        {"SSTab1", 0, Qt::Key_Tab, ctrlShift, 3}, // Shift+Tab as a test sends it
        {"Label3", 0, Qt::Key_Tab, ctrl, 1},
        {"Picture2", 0, Qt::Key_Tab, ctrl, 1},
        {"monst", 1, Qt::Key_Tab, ctrl, 2},
        {"Level", 1, Qt::Key_Tab, ctrl, 2},
        {"Level", 1, Qt::Key_Backtab, ctrlShift, 0},
        {"Mapper", 1, Qt::Key_Tab, ctrl, 2},
        {"Command8", 2, Qt::Key_Backtab, ctrlShift, 1},
        {"Command7", 3, Qt::Key_Tab, ctrl, 0},
        {"Command6", 3, Qt::Key_Backtab, ctrlShift, 2},
        {"Dummy", 1, Qt::Key_Tab, ctrl, 2},
    };
    // Every step sets its own page and focus, so no step depends on where the one before it ended.
    for (const Step& s : steps) {
        // The page is turned first, because a control on a hidden page cannot take the focus.
        tabs()->setCurrentIndex(s.page);
        QWidget* focus = child<QWidget>(s.focus);
        focus->setFocus(Qt::TabFocusReason);
        // Stops here if the control refused the focus; the key press would then say nothing about
        // that control.
        ASSERT_EQ(focusName().toStdString(), s.focus);
        QTest::keyClick(focus, s.key, s.modifiers);
        EXPECT_EQ(tabs()->currentIndex(), s.after) << s.focus << " on page " << s.page;
        // The focus leaves the page that was turned away with the page, for the tab row.
        const bool onPage = tabs()->page(s.page)->isAncestorOf(focus);
        // A control inside the page that was turned away must have handed the focus to SSTab1. One
        // that is not inside that page, SSTab1 itself included, must still have it.
        EXPECT_EQ(focusName().toStdString(), onPage ? "SSTab1" : s.focus) << s.focus;
    }
}

// Right and Down go one page on, Left and Up one page back, and both wrap round the four pages.
// The steps build on each other, starting from page 0: 1, 2, 3, 0, then 3, 2, 1, 0. One wrong turn
// therefore makes later steps fail too.
TEST_F(KeyboardTest, ArrowKeysOnTheTabRow)
{
    activeForm();
    tabs()->setFocus(Qt::TabFocusReason);
    struct Step {
        Qt::Key key;
        int after;
    };
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Right, 3}, {Qt::Key_Right, 0},
                          {Qt::Key_Left, 3},  {Qt::Key_Up, 2},   {Qt::Key_Left, 1},  {Qt::Key_Up, 0}};
    for (const Step& s : steps) {
        QTest::keyClick(tabs(), s.key);
        EXPECT_EQ(tabs()->currentIndex(), s.after);
        EXPECT_EQ(focusName(), "SSTab1") << "the focus stays on the tab row";
    }
}

// Walks the whole focus ring once with Tab and once back with Shift+Tab. All cases share one
// window, so their order matters: the plain Options and Setup cases come before those that tick
// usemap or press Command8.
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
        // Cases with nothing to prepare hold an empty std::function, which would throw if it were
        // called.
        if (c.prepare)
            c.prepare();
        // Picture1 stands at both ends, so the walk has to close the ring. For the Run page that
        // is 8 names and 7 key presses.
        const QStringList expected = QStringList {"Picture1"} + strip + c.order + QStringList {"Picture1"};
        // Set after the preparation, so that the walk starts from Picture1 whatever the
        // preparation did to the focus.
        child<QWidget>("Picture1")->setFocus(Qt::TabFocusReason);
        QStringList forward {focusName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focusName();
        }
        EXPECT_EQ(forward, expected) << c.what;
        // The way back starts where the way forward ended, which is Picture1 again if the ring
        // closed.
        QStringList backward {focusName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << focusName();
        }
        // Turned round, the backward walk must read exactly like the forward one, so one expected
        // list serves both.
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected) << c.what << ", backwards";
    }
}

// Whatever takes the focus shows it: the picture around a control changes
// when the focus comes to it (a focus rectangle on the link, on a list's
// current item, or on the list when it has none).
TEST_F(KeyboardTest, TheFocusIsVisibleOnTheLinkAndEveryList)
{
    activeForm();
    auto makeChanges = [this] { child<QPushButton>("Command8")->click(); };
    // The ASSERT leaves only this lambda, not the test: if the folder does not open, the failure
    // is recorded and the case still goes on.
    auto openGame = [this, makeChanges] {
        makeChanges();
        ASSERT_TRUE(openFolder(form().setupPage()->folderList(), gameFolder()));
    };
    auto useMaps = [this] { child<QCheckBox>("usemap")->click(); };
    struct Case {
        const char* control;
        int page;
        std::function<void()> prepare;
        const char* what;
    };
    const Case cases[] = {
        {"Label3", 0, {}, "the link"},
        {"Drive1", 2, makeChanges, "the drive list"},
        {"Dir1", 2, makeChanges, "the folder list"},
        {"File1", 2, makeChanges, "the file list, no program in the folder"},
        {"File1", 2, openGame, "the file list, sw.exe in it"},
        {"Mapper", 1, useMaps, "the map list"},
        {"Mapper", 1,
         [this, useMaps] {
             useMaps();
             form().optionsPage()->setMaps({}, {}, {});
         },
         "the map list, no maps"},
    };
    for (const Case& c : cases) {
        tabs()->setCurrentIndex(c.page);
        if (c.prepare)
            c.prepare();
        // Takes the focus away from the control first, so that the first picture shows it without
        // the focus.
        tabs()->setFocus(Qt::TabFocusReason);
        auto* w = child<QWidget>(c.control);
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << c.what;
        // Two pixels more on each side, so that a mark drawn just outside the control counts as
        // well: a control at (10, 20) of 100 by 50 is grabbed from (8, 18) as 104 by 54. The
        // geometry is in the parent's coordinates, which is why the parent is grabbed.
        const QRect around = w->geometry().adjusted(-2, -2, 2, 2);
        const QImage before = w->parentWidget()->grab(around).toImage();
        w->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focusName(), c.control) << c.what;
        const QImage after = w->parentWidget()->grab(around).toImage();
        EXPECT_NE(before, after) << c.what << ": nothing shows the focus";
        // Without this the second Mapper case would click usemap again and untick it. The lambdas
        // look their controls up when they are called, so they find those of the new window; w
        // must not be used after this.
        form_.reset(); // the next case on a fresh window
        activeForm();
    }
}
