// The about window: title, picture, credit, all centred.

#include "window_checks.h"

#include "decor/geometry.h"
#include "decor/settings.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/form_label.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kestrune::windows;

using kestrune::testing::focusOrder;

TEST(About, TheCreditIsBuiltFromItsPiecesWithLfCrBreaks)
{
    const QString author = QString::fromUtf8(kestrune::decor::kAuthor);
    const QString email = QString::fromUtf8(kestrune::decor::kAuthorEmail);
    // The match is exact, so spelling, double spaces and the order of each break (LF before CR)
    // all count.
    const QString expected =
        "Brought to you by " + author + "\n\r(" + email + ")\n\rv1.3\n\r\n\r" +
        "I wrote this for Freeware use.\n\r" + "I how this is the final version but it probly has some bugs...\n\r\n\r" +
        "E-mail me bugs,comments, suggestions, etc..  I really enjoy to hear some feedback on my programs so write "
        "me =)\n\r";
    Form3 about;
    EXPECT_EQ(about.label2()->caption(), expected);
    // The caption keeps the CRs but the shown text must not: a CR left in would start the next
    // piece. Two breaks in a row after "v1.3" give one empty entry, and the break that ends the
    // text gives the last one.
    EXPECT_EQ(about.label2()->text().split('\n'),
              QStringList({"Brought to you by " + author, "(" + email + ")", "v1.3", "",
                           "I wrote this for Freeware use.",
                           "I how this is the final version but it probly has some bugs...", "",
                           "E-mail me bugs,comments, suggestions, etc..  I really enjoy to hear some feedback on my "
                           "programs so write me =)",
                           ""}));
}

TEST(About, TheFourControlsAreCentredOnTheWindow)
{
    Form3 about;
    const int middle = about.width() / 2; // the outer width, as the client's coordinates see it
    for (QWidget* w : {static_cast<QWidget*>(about.label1()), static_cast<QWidget*>(about.picture1()),
                       static_cast<QWidget*>(about.label2()), static_cast<QWidget*>(about.command1())}) {
        // Halves are rounded down, hence the one pixel of slack: a 61 wide control in a 338 wide
        // window sits at x = 138, and 138 + 30 = 168 against a middle of 169.
        EXPECT_LE(std::abs(w->x() + w->width() / 2 - middle), 1) << w->objectName().toStdString();
    }
    EXPECT_EQ(about.label1()->y(), kestrune::decor::px(120));
    // The x is the picture's own, so this line checks only y and size; the loop above covers x.
    EXPECT_EQ(about.picture1()->geometry(), QRect(about.picture1()->x(), kestrune::decor::px(600), 61, 178));
    EXPECT_EQ(about.label2()->y(), kestrune::decor::px(3360));
    EXPECT_EQ(about.command1()->y(), kestrune::decor::px(5520));
}

TEST(About, TitleFrameFocusAndTaskBar)
{
    Form3 about;
    const QFont title = about.label1()->font();
    // pointSize() is -1 for a font sized in pixels, so the title must be set in points.
    EXPECT_EQ(title.pointSize(), 12);
    EXPECT_TRUE(title.bold());
    EXPECT_TRUE(title.underline());
    EXPECT_EQ(about.label1()->text(), QStringLiteral("About Kestrune"));
    EXPECT_EQ(about.frame(), 1);
    // windowType() leaves out the hint flags, so only the kind of window is compared; a dialog or
    // tool window would fail.
    EXPECT_EQ(about.windowType(), Qt::Window);
    EXPECT_EQ(about.size(), QSize(kestrune::decor::px(5070), kestrune::decor::px(6150)));
    EXPECT_EQ(focusOrder(&about), QStringList({"Picture1", "Command1", "Picture2"}));
    // For a window that was not shown, focusWidget() still names the child that gets the focus on
    // activation.
    EXPECT_EQ(about.focusWidget(), about.picture1());
}
