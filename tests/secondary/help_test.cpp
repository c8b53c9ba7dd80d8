// The help window: four questions and their answers, by mouse, by keyboard
// and through the accessibility interface. The cases whose suite names "Help"
// run again at 2 device pixels to a pixel (QT_SCALE_FACTOR=2).

#include "window_checks.h"

#include "decor/geometry.h"
#include "decor/settings.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/form_label.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrune::windows;

using kestrune::testing::focusOrder;

namespace {

// A case holds the bare lines of an answer, without line ends; the test adds those. An empty
// string in the list is thus a blank line of the answer.
struct Answer {
    int question;
    QStringList lines;
};

// googletest finds this by the argument's namespace, so it has to stay beside the type. Without it
// a failing case would be printed as raw bytes.
void PrintTo(const Answer& a, std::ostream* os) { *os << "question " << a.question; }

class HelpAnswer : public ::testing::TestWithParam<Answer> {};

} // namespace

// The same question is clicked twice on purpose: if the window added to its text without emptying
// it first, the second click would leave two copies, and the expected string holds one.
TEST_P(HelpAnswer, AClickShowsTheAnswerLineByLineOnce)
{
    const Answer& a = GetParam();
    Form4 help;
    help.show();
    QTest::mouseClick(help.question(a.question), Qt::LeftButton);
    QTest::mouseClick(help.question(a.question), Qt::LeftButton);
    // join() puts the break between lines only, so the last one is added by hand: "a" and "b" give
    // "a\r\nb\r\n".
    const QString expected = a.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    EXPECT_EQ(help.helpText(), expected);
    // The text box hands back every line break as a single '\n', so the same lines are joined with
    // that here.
    EXPECT_EQ(help.text1()->toPlainText(), a.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_EQ(help.focusWidget(), help.findChild<QWidget*>("Picture1")) << "a click leaves the focus where it was";
}

// The comparison is exact. The spelling and the trailing blanks of these lines are part of what is
// expected, and a change here needs the same change in the window's text. A doubled backslash in
// the source is one on screen. The case names end up in the test's name, so each question number
// may appear once.
INSTANTIATE_TEST_SUITE_P(
    Questions, HelpAnswer,
    ::testing::Values(
        Answer{1,
               {"There are several possible reasons:", "",
                "1.  Kestrune assumes you are using Windows 95 if your not I don't know what will happen", "",
                "2.  You might have a different version of Command.com then I (yet I doubt it would make a "
                "difference)",
                "",
                "3.  It could be that I over looked some wierd bug in the code but it works fine on my computer", "",
                "If you tried all of the above and you still can't get SW to run E-mail me and tell me WHEN you get "
                "the error",
                "and WHAT EXACTLY it says"}},
        Answer{2,
               {"Well I'm sorry but at the time you can't", "but isn't still nice to be able to look",
                "at it?  Maybe in a future update..."}},
        Answer{3, {"You can go to my homepage at:", kestrune::decor::kHomePage}},
        Answer{4,
               {"This configuration part of this program is the hardest part for the user if you know about paths "
                "for programs which I assume you do then this won't be hard",
                "",
                "First of all you must know the format (skip this if I discribed you above) it is as follows:",
                "",
                "          Collon     Backslash                          ",
                "Drive letter   |      |  Path        Backslash (trailing slash)",
                "                \\   |    /  /       \\       /                          ",
                "                 \\  |  /   |          |     /                           ",
                "                  \\ | /    |          |    /                            ",
                "example:    C:\\GAMES\\SW\\                             ",
                "",
                "It is VERY important to use this format ESPECIALLY the trailing slash",
                "Now use an text editor to edit Kestrune.cfg",
                "you should see just a set of quotes with nothing in between",
                "it is VERY important that you NOT delete the quotes",
                "in between the quotes put your path that SW.EXE is in",
                "remember to use the above format and save the file",
                "try Kestrune and hopefully, if you entered the path correctly, ",
                "Shadow Warrior should run perfectly"}}),
    [](const auto& info) { return "Question" + std::to_string(info.param.question); });

TEST(Help, BAppendsItsTextAndCrLf)
{
    Form4 help;
    help.b(QStringLiteral("stuff"));
    // A null string adds no text but still its line end, which is why the result closes with two
    // CR LF pairs.
    help.b(QString());
    EXPECT_EQ(help.helpText(), QStringLiteral("stuff\r\n\r\n"));
}

// While b() adds to what is there, a click has to start afresh. Both the window's own text and the
// box are checked, since either could keep the first answer.
TEST(Help, AnotherQuestionReplacesTheAnswer)
{
    Form4 help;
    help.show();
    QTest::mouseClick(help.question(1), Qt::LeftButton);
    QTest::mouseClick(help.question(2), Qt::LeftButton);
    EXPECT_TRUE(help.helpText().startsWith("Well I'm sorry"));
    EXPECT_FALSE(help.text1()->toPlainText().contains("several possible reasons"));
}

TEST(Help, TheGreetingIsBuiltWithLfCrAndShowsAsTwoCleanLines)
{
    Form4 help;
    // caption() keeps the LF CR pair, while text() has one '\n' in its place. The LabelBreaks
    // cases at the end of the file test that conversion by itself.
    EXPECT_EQ(help.label1()->caption(),
              QStringLiteral("What would you like assistance doing?\n\rClick on what you want."));
    EXPECT_EQ(help.label1()->text(), QStringLiteral("What would you like assistance doing?\nClick on what you want."));
}

TEST(Help, TheBoxIsDisabledWithoutScrollBarsAndOkIsCentred)
{
    Form4 help;
    EXPECT_FALSE(help.text1()->isEnabled());
    EXPECT_EQ(help.text1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(help.text1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // 5205 \ 2 - 1215 \ 2 twips, in the client's coordinates.
    EXPECT_EQ(help.command1()->x(), kestrune::decor::px(2602 - 607));
    // The width is the 5205 twips from which the button's place above is worked out: 2602 - 607 =
    // 1995 twips from the left, with both halves rounded down.
    EXPECT_EQ(help.size(), QSize(kestrune::decor::px(5205), kestrune::decor::px(6915)));
    EXPECT_EQ(help.windowType(), Qt::Tool);
    QWidget* holder = help.findChild<QWidget*>("Picture1");
    ASSERT_NE(holder, nullptr);
    // This size is in pixels as it stands and does not go through px(), unlike the window's.
    EXPECT_EQ(holder->size(), QSize(132, 132));
    // The classic order first, then the questions.
    EXPECT_EQ(focusOrder(&help),
              QStringList({"Picture1", "Text1", "Command1", "Label2", "Label3", "Label4", "Label5"}));
    // The window has not been shown here. focusWidget() of a window then tells which child will
    // get the focus once the window is active.
    EXPECT_EQ(help.focusWidget(), holder);
    for (int q = 1; q <= 4; ++q)
        EXPECT_EQ(help.question(q)->palette().color(QPalette::WindowText), QColor(Qt::white));
}

namespace {

// The answer as the window shows it after question's click.
QString shownAnswer(int question) { return Form4::answer(question).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// The name serves the printed output and the test's name; the key and its modifiers go to
// QTest::keyClick as they are.
struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const Key& k, std::ostream* os) { *os << k.name; }

class HelpKeys : public ::testing::TestWithParam<Key> { };

// The window on screen with the focus, as the program shows it.
void showActive(Form4& help)
{
    help.show();
    // QApplication::focusWidget() is null as long as none of the program's windows is active, so
    // the tests that follow the focus need more than a visible window.
    help.activateWindow();
    // A failed ASSERT leaves just this function, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
}

} // namespace

// Tab goes from the classic order on to the four questions and round again;
// the key on a question shows its answer and leaves the focus on it.
TEST_P(HelpKeys, TabReachesTheQuestionsAfterTheClassicOrderAndTheKeyShowsTheAnswer)
{
    const Key& k = GetParam();
    Form4 help;
    ASSERT_NO_FATAL_FAILURE(showActive(help));
    QStringList walked;
    // There are six stops, so the seventh Tab shows that the round closes: it must come to
    // Command1 again.
    for (int step = 0; step < 7; ++step) {
        // The Tab goes to the widget that has the focus now, as from a keyboard. Each step thus
        // depends on the one before it, and on the answer's key having left the focus alone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        walked << focus->objectName();
        for (int q = 1; q <= 4; ++q) {
            // Command1 and Picture1 are no questions, so the key is not pressed on them. On
            // Command1 it would press "Ok" and hide the window in the middle of the walk.
            if (focus != help.question(q))
                continue;
            QTest::keyClick(focus, k.key, k.modifiers);
            EXPECT_EQ(help.helpText(), shownAnswer(q)) << "question " << q;
            EXPECT_EQ(help.text1()->toPlainText(), QString(shownAnswer(q)).replace("\r\n", "\n")) << q;
            EXPECT_EQ(QApplication::focusWidget(), focus) << q;
        }
    }
    // Text1 belongs to the focus order but is disabled, so Tab passes over it. The walk starts
    // from Picture1, which has the focus when the window opens, and so that name comes sixth and
    // not first.
    EXPECT_EQ(walked, QStringList({"Command1", "Label2", "Label3", "Label4", "Label5", "Picture1", "Command1"}));
    EXPECT_TRUE(help.isVisible()) << "no key on a question is Ok";

    // Shift+Tab goes back the same way.
    help.question(1)->setFocus(Qt::TabFocusReason);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    QTest::keyClick(help.question(1), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), help.command1());
}

// The Enter key of the number pad differs from Return both in its key code and in its modifier, so
// a check for "no modifiers" alone would miss it.
INSTANTIATE_TEST_SUITE_P(Keys, HelpKeys,
                         ::testing::Values(Key {"Return", Qt::Key_Return, Qt::NoModifier},
                                           Key {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
                                           Key {"Space", Qt::Key_Space, Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is looked at after both keys, which is enough: it starts empty, and an answer shown by
// either key would still be there.
TEST(HelpKeysAside, EscapeOnAQuestionIsOkAndOtherKeysShowNothing)
{
    Form4 help;
    ASSERT_NO_FATAL_FAILURE(showActive(help));
    help.question(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(help.question(2), Qt::Key_A);
    // Return alone shows an answer, as HelpKeys checks; with Ctrl held it must not.
    QTest::keyClick(help.question(2), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(help.helpText().isEmpty());
    // The focus is still on the question, not on "Ok", and Escape hides the window all the same.
    QTest::keyClick(help.question(2), Qt::Key_Escape);
    EXPECT_TRUE(help.isHidden());
}

namespace {

// The window's pixels around question: its label and a few pixels about it.
QImage around(Form4& help, QWidget* question)
{
    // grab() wants the window's coordinates, and mapTo() gives them however deep the label lies
    // among the window's children.
    const QRect area(question->mapTo(&help, QPoint(0, 0)), question->size());
    // The margin takes in a mark drawn just outside the label: a label of 100 by 20 gives an area
    // of 106 by 26.
    return help.grab(area.adjusted(-3, -3, 3, 3)).toImage();
}

// widget's own drawing on a plain ground, at the screen's scale.
QImage drawn(QWidget* widget)
{
    const qreal scale = qApp->devicePixelRatio();
    // The image is made in device pixels: at a scale of 2 a widget of 100 by 20 needs 200 by 40.
    // The ratio set next lets the painting go on in the widget's own units.
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels. Without the fill two equal drawings could compare as
    // different.
    image.fill(QColor(64, 64, 64));
    // DrawWindowBackground is left out of the flags, so the ground stays the grey filled in above.
    // What lies behind a label in its window then plays no part in the comparison.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// A question with the focus shows a mark; without it, it looks as before,
// and as a plain label of its caption that takes no focus.
TEST(HelpFocusMark, TheFocusedQuestionIsMarkedAndTheOthersLookAsPlainLabels)
{
    Form4 help;
    ASSERT_NO_FATAL_FAILURE(showActive(help));
    for (int q = 1; q <= 4; ++q) {
        FormLabel* question = help.question(q);
        // The question has no focus at this point in any round: the first round begins with it on
        // Picture1, the later ones with it on Command1, where the round before left it.
        const QImage before = around(help, question);
        question->setFocus(Qt::TabFocusReason);
        const QImage marked = around(help, question);
        EXPECT_NE(marked, before) << "question " << q << ": nothing shows the focus";
        help.command1()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(around(help, question), before) << "question " << q << ": the mark stayed";

        // This label has no parent to take a font or palette from, so both are copied, and the
        // size too. What may still differ is the drawing itself, which is what is compared.
        FormLabel plain(nullptr, question->caption());
        plain.setFont(question->font());
        plain.setPalette(question->palette());
        plain.resize(question->size());
        // The focus went to Command1 above, so this is the question without its mark.
        EXPECT_EQ(drawn(question), drawn(&plain)) << "question " << q << " is not drawn as the plain label";
    }
}

// What a screen reader gets: the four questions as links named by their
// captions, in order, each pressed as a click is.
TEST(HelpAccessible, TheQuestionsAreLinksNamedByTheirCaptionsAndPressingOneShowsItsAnswer)
{
    Form4 help;
    ASSERT_NO_FATAL_FAILURE(showActive(help));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&help);
    ASSERT_NE(window, nullptr);
    QStringList links;
    // The walk calls itself by name, which a lambda held in an auto variable cannot do; hence the
    // std::function.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* c = node->child(i);
            // Inside the lambda a failed ASSERT returns from this call alone. The failure is
            // recorded, but the walk goes on with the nodes further up.
            ASSERT_NE(c, nullptr);
            // A node is noted before its children are visited, so the list has the order in which
            // a screen reader would meet the links from the top.
            if (c->role() == QAccessible::Link)
                links << c->text(QAccessible::Name);
            walk(c);
        }
    };
    walk(window);
    EXPECT_EQ(links,
              QStringList({"1.  I have the right path but Shadow Warrior doesn't work",
                           "2.  Saving my changes in Cfg view mode", "3.  Were should I go to find updates and stuff?",
                           "4.  Help with the configuration of Kestrune"}));

    // The order is mixed so that an answer left from the press before, or one chosen by counting
    // presses, would not pass.
    for (int q : {4, 1, 3, 2}) {
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(help.question(q));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->role(), QAccessible::Link);
        EXPECT_TRUE(link->state().focusable) << q;
        QAccessibleActionInterface* actions = link->actionInterface();
        ASSERT_NE(actions, nullptr) << q;
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction())) << q;
        actions->doAction(QAccessibleActionInterface::pressAction());
        // No events are processed in between: the answer has to be there when doAction() returns.
        EXPECT_EQ(help.helpText(), shownAnswer(q)) << "question " << q;
    }
}

struct Caption {
    const char* caption;
    const char* shown;
};

// The captions are made of line breaks that would tear the output apart, so they are printed
// encoded: LF CR between two letters appears as "a%0A%0Db".
void PrintTo(const Caption& c, std::ostream* os) { *os << QString::fromLatin1(c.caption).toUtf8().toPercentEncoding().toStdString(); }

class LabelBreaks : public ::testing::TestWithParam<Caption> {};

TEST_P(LabelBreaks, EachClassicBreakIsOneLineBreak)
{
    EXPECT_EQ(FormLabel::shownText(QString::fromLatin1(GetParam().caption)), QString::fromLatin1(GetParam().shown));
}

// Two unlike break characters side by side count as one break, two alike as two. In "a\r\r\nb" the
// first CR stands alone and the second joins the LF, which makes two breaks; "a\n\r\n\rb" is two
// pairs, so two as well. A pair at the end still gives its break.
INSTANTIATE_TEST_SUITE_P(Breaks, LabelBreaks,
                         ::testing::Values(Caption{"a\n\rb", "a\nb"}, Caption{"a\r\nb", "a\nb"},
                                           Caption{"a\nb", "a\nb"}, Caption{"a\rb", "a\nb"},
                                           Caption{"a\n\r\n\rb", "a\n\nb"}, Caption{"a\r\r\nb", "a\n\nb"},
                                           Caption{"end\n\r", "end\n"}, Caption{"none", "none"}));
