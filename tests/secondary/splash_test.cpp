// The splash window: the name letter by letter, the version, then "Ok".

#include "window_checks.h"

#include "decor/geometry.h"
#include "windows/secondary/splash_window.h"
#include "windows/secondary/splash_figures.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrune::windows;

using kestrune::testing::focusOrder;
using kestrune::testing::shownChildren;

namespace {

// What a tick shows besides what is always there (the tile holder and the
// step counter below the visible area).
QSet<QString> figuresShown(const Form5& splash)
{
    // Taking a name out of a set that lacks it does nothing, so this works both before and after
    // those two widgets exist.
    QSet<QString> names = shownChildren(splash.client());
    names.remove(QStringLiteral("Picture1"));
    names.remove(QStringLiteral("Text1"));
    return names;
}

// The counter is text in both directions, so that a row can also hold something that is no number.
struct Step {
    const char* text;         // Text1 before the tick
    QSet<QString> shown;      // what the tick makes visible
    const char* next;         // Text1 after the tick
    // Whether the timer is still active after the tick; it is false in the row for "10" alone.
    bool timerRuns;
};

void PrintTo(const Step& step, std::ostream* os) { *os << "step text " << step.text; }

class SplashStep : public ::testing::TestWithParam<Step> {};

} // namespace

// Setting the counter by hand tests each step without the ones before it, so the expected set
// holds that step's figures only. The test runs no event loop, so the timer adds no tick of its
// own.
TEST_P(SplashStep, OneTickShowsItsPartAndMovesTheCounterOn)
{
    const Step& step = GetParam();
    Form5 splash;
    splash.text1()->setText(QString::fromLatin1(step.text));
    splash.timer1Tick();
    EXPECT_EQ(figuresShown(splash), step.shown);
    EXPECT_EQ(splash.text1()->text(), QString::fromLatin1(step.next));
    EXPECT_EQ(splash.timer1()->isActive(), step.timerRuns);
}

// Steps 1 to 8 show a letter each: "4" shows Letter4 and leaves "5". Step 9 adds the version, and
// step 10 shows the rest, stops the timer and leaves the counter where it is. Any other text in
// the rows, be it 0, 11, a negative number or a letter, shows nothing, stays as it is and lets the
// timer run on.
INSTANTIATE_TEST_SUITE_P(
    Steps, SplashStep,
    ::testing::Values(Step{"1", {"Letter1"}, "2", true}, Step{"2", {"Letter2"}, "3", true},
                      Step{"3", {"Letter3"}, "4", true}, Step{"4", {"Letter4"}, "5", true},
                      Step{"5", {"Letter5"}, "6", true}, Step{"6", {"Letter6"}, "7", true},
                      Step{"7", {"Letter7"}, "8", true}, Step{"8", {"Letter8"}, "9", true},
                      Step{"9", {"Version", "Shape1"}, "10", true},
                      Step{"10", {"Command1", "Label1", "Label2", "Shape2"}, "10", false},
                      Step{"0", {}, "0", true}, Step{"11", {}, "11", true}, Step{"-3", {}, "-3", true},
                      Step{"x", {}, "x", true}));

TEST(Splash, OkAppearsOnlyAtTheTenthTickAndNothingFollows)
{
    Form5 splash;
    EXPECT_EQ(splash.timer1()->interval(), 50);
    for (int tick = 1; tick <= 9; ++tick) {
        splash.timer1Tick();
        // The window is not shown here, and isVisible() of a child is false until its window is
        // visible. isHidden() tells whether the child itself was shown.
        EXPECT_TRUE(splash.command1()->isHidden()) << "tick " << tick;
    }
    splash.timer1Tick();
    EXPECT_FALSE(splash.command1()->isHidden());
    EXPECT_FALSE(splash.timer1()->isActive());

    const QSet<QString> shown = figuresShown(splash);
    // Eight letters, then two figures from the ninth tick and four from the tenth.
    EXPECT_EQ(shown.size(), 8 + 2 + 4);
    // The counter stays at "10", so further ticks meet the last step again and must change
    // nothing.
    for (int tick = 0; tick < 3; ++tick)
        splash.timer1Tick();
    EXPECT_EQ(splash.text1()->text(), QStringLiteral("10"));
    EXPECT_EQ(figuresShown(splash), shown);
}

TEST(Splash, TheRunningTimerDrawsEverythingAndStops)
{
    Form5 splash;
    splash.show();
    EXPECT_TRUE(splash.timer1()->isActive());
    // Ten ticks of 50 ms take about half a second. The long limit is for a slow machine; the macro
    // processes events meanwhile, without which the timer would not fire.
    QTRY_VERIFY_WITH_TIMEOUT(!splash.timer1()->isActive(), 10000);
    EXPECT_TRUE(splash.command1()->isVisible());
    for (const QWidget* letter : splash.letters())
        EXPECT_TRUE(letter->isVisible()) << letter->objectName().toStdString();
}

TEST(Splash, TheLettersStandInReadingOrderWithinTheNamesBand)
{
    Form5 splash;
    ASSERT_EQ(splash.letters().size(), 8);
    // Starting left of every possible column lets the first letter pass the same comparison as the
    // others.
    int previousRight = -1;
    for (const QWidget* widget : splash.letters()) {
        const auto* letter = qobject_cast<const LineFigure*>(widget);
        ASSERT_NE(letter, nullptr);
        QRect bounds;
        // A stroke may be drawn right to left or upwards, which normalized() turns round. A QRect
        // made from two points includes both, so a level stroke is one pixel high and not empty,
        // and counts in the union.
        for (const QLine& s : letter->segments())
            bounds |= QRect(s.p1(), s.p2()).normalized();
        EXPECT_GE(bounds.left(), kestrune::decor::px(600));
        EXPECT_LE(bounds.right(), kestrune::decor::px(5520));
        EXPECT_GE(bounds.top(), kestrune::decor::px(120));
        EXPECT_LE(bounds.bottom(), kestrune::decor::px(1800));
        // Strictly greater: neighbouring letters may not share even one column of pixels.
        EXPECT_GT(bounds.left(), previousRight) << letter->objectName().toStdString();
        previousRight = bounds.right();
    }
}

TEST(Splash, ACloseRequestCountsOnlyOnceOkIsThere)
{
    Form5 splash;
    splash.show();
    QSignalSpy ok(&splash, &Form5::okClicked);
    // close() returns false when the window refuses the request.
    EXPECT_FALSE(splash.close());
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(ok.count(), 0);

    for (int tick = 0; tick < 10; ++tick)
        splash.timer1Tick();
    splash.close();
    EXPECT_TRUE(splash.isHidden());
    EXPECT_EQ(ok.count(), 1);
}

TEST(Splash, BlackFramelessOutOfTheTaskBarWithTheFocusBelowTheVisibleArea)
{
    Form5 splash;
    EXPECT_EQ(splash.size(), QSize(kestrune::decor::px(6240), kestrune::decor::px(3285)));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.windowType(), Qt::Tool);

    // The step counter and the tile holder come right after the first paint,
    // which so waits for neither the font database nor the picture reader.
    EXPECT_EQ(splash.findChild<QLineEdit*>(QStringLiteral("Text1")), nullptr);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    // These widgets are made after the first paint, so events have to be processed before they can
    // be found. findChild() is used because text1() gives a counter for a window not yet shown
    // too, as SplashStep relies on.
    QTRY_VERIFY(splash.findChild<QLineEdit*>(QStringLiteral("Text1")) != nullptr);
    EXPECT_EQ(focusOrder(&splash), QStringList({"Picture1", "Text1", "Command1"}));
    ASSERT_NE(splash.focusWidget(), nullptr);
    EXPECT_EQ(splash.focusWidget()->objectName(), QStringLiteral("Picture1"));
    // The counter lies outside the client's area but is not hidden. isVisible() does not ask
    // whether a widget lies within its parent, so both checks hold together.
    EXPECT_GE(splash.text1()->y(), splash.client()->height());
    EXPECT_TRUE(splash.text1()->isVisible());

    const QImage image = splash.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 150), QColor(Qt::black));
}
