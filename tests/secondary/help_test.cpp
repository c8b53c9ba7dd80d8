// The help window: four questions and their answers.

#include "window_checks.h"

#include "decor/geometry.h"
#include "decor/settings.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/form_label.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrune::windows;

using kestrune::testing::focusOrder;

namespace {

struct Answer {
    int question;
    QStringList lines;
};

void PrintTo(const Answer& a, std::ostream* os) { *os << "question " << a.question; }

class HelpAnswer : public ::testing::TestWithParam<Answer> {};

} // namespace

TEST_P(HelpAnswer, AClickShowsTheAnswerLineByLineOnce)
{
    const Answer& a = GetParam();
    Form4 help;
    help.show();
    QTest::mouseClick(help.question(a.question), Qt::LeftButton);
    QTest::mouseClick(help.question(a.question), Qt::LeftButton);
    const QString expected = a.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    EXPECT_EQ(help.helpText(), expected);
    EXPECT_EQ(help.text1()->toPlainText(), a.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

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
    help.b(QString());
    EXPECT_EQ(help.helpText(), QStringLiteral("stuff\r\n\r\n"));
}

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
    EXPECT_EQ(help.size(), QSize(kestrune::decor::px(5205), kestrune::decor::px(6915)));
    EXPECT_EQ(help.windowType(), Qt::Tool);
    QWidget* holder = help.findChild<QWidget*>("Picture1");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->size(), QSize(132, 132));
    EXPECT_EQ(focusOrder(&help), QStringList({"Picture1", "Text1", "Command1"}));
    EXPECT_EQ(help.focusWidget(), holder);
    for (int q = 1; q <= 4; ++q)
        EXPECT_EQ(help.question(q)->palette().color(QPalette::WindowText), QColor(Qt::white));
}

struct Caption {
    const char* caption;
    const char* shown;
};

void PrintTo(const Caption& c, std::ostream* os) { *os << QString::fromLatin1(c.caption).toUtf8().toPercentEncoding().toStdString(); }

class LabelBreaks : public ::testing::TestWithParam<Caption> {};

TEST_P(LabelBreaks, EachClassicBreakIsOneLineBreak)
{
    EXPECT_EQ(FormLabel::shownText(QString::fromLatin1(GetParam().caption)), QString::fromLatin1(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Breaks, LabelBreaks,
                         ::testing::Values(Caption{"a\n\rb", "a\nb"}, Caption{"a\r\nb", "a\nb"},
                                           Caption{"a\nb", "a\nb"}, Caption{"a\rb", "a\nb"},
                                           Caption{"a\n\r\n\rb", "a\n\nb"}, Caption{"a\r\r\nb", "a\n\nb"},
                                           Caption{"end\n\r", "end\n"}, Caption{"none", "none"}));
