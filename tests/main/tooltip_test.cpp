// The tooltip of a folder shown shortened: the whole folder, in lines that
// keep it within the screen, however long it is and whatever its names hold.

#include "windows/main/folder_label.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace kestrune::windows;

namespace {

struct LongFolder {
    const char* name;
    QString folder;
};

void PrintTo(const LongFolder& f, std::ostream* os) { *os << f.name; }

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece.arg(i);
    return out;
}

const LongFolder kFolders[] = {
    {"ManyFolders", "/home/player" + repeated(QStringLiteral("/Program Files %1/common"), 40) + "/Shadow Warrior/"},
    {"OneLongName", "/" + QString(700, QLatin1Char('x')) + "/"},
    {"NoSeparatorAtAll", QString(900, QLatin1Char('w'))},
    {"LongNamesAmongShortOnes", "/a/" + QString(300, QLatin1Char('n')) + "/b/" + QString(250, QChar(0x5F71)) + "/c/"},
    {"AWindowsFolder", "C:\\Games" + repeated(QStringLiteral("\\Sub folder %1"), 60) + "\\SW\\"},
    {"NamesThatLookLikeMarkup", "/home/<b>bold</b>/&amp;" + repeated(QStringLiteral("/<i>%1</i> & <br>"), 50) + "/"},
};

class FolderToolTip : public ::testing::TestWithParam<LongFolder> {
protected:
    void TearDown() override { QToolTip::hideText(); }
};

} // namespace

// The lines are the folder, cut only after a separator or, in a name too long
// for a line, between two characters; none is wider than the room given.
TEST_P(FolderToolTip, TheLinesAreTheFolderCutToTheWidth)
{
    const QString& folder = GetParam().folder;
    const QFontMetrics metrics(QToolTip::font());
    const auto separator = [](QChar c) { return c == '/' || c == '\\'; };
    for (const int width : {120, 400, 1000}) {
        const QStringList lines = folderLines(folder, metrics, width);
        EXPECT_EQ(lines.join(QString()), folder) << width;
        qsizetype cut = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), width) << width << ", line " << i;
            EXPECT_FALSE(lines[i].isEmpty()) << width << ", line " << i;
            cut += lines[i].size();
            if (i + 1 == lines.size() || separator(folder.at(cut - 1)))
                continue;
            // Cut within a name: only one too long for a line, with its separator.
            qsizetype from = cut;
            while (from > 0 && !separator(folder.at(from - 1)))
                --from;
            qsizetype to = cut;
            while (to < folder.size() && !separator(folder.at(to)))
                ++to;
            const QString piece = folder.mid(from, to - from + (to < folder.size() ? 1 : 0));
            EXPECT_GT(metrics.horizontalAdvance(piece), width)
                << width << ", line " << i << " was cut within a name that fits a line";
        }
    }
}

// Shown, the tooltip is the whole folder, word for word as the folder
// names it, and lies within the screen's available area.
TEST_P(FolderToolTip, TheTooltipStaysOnTheScreen)
{
    const QString& folder = GetParam().folder;
    QWidget window;
    window.resize(200, 40);
    FolderLabel label(&window);
    label.setGeometry(0, 0, 200, 20);
    label.setFolder(folder);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(label.isShortened());
    EXPECT_EQ(label.toolTip(), folder);

    const QRect available = window.screen()->availableGeometry();
    const QPoint at = label.mapToGlobal(QPoint(20, 10));
    QHelpEvent help(QEvent::ToolTip, QPoint(20, 10), at);
    QApplication::sendEvent(&label, &help);
    QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    tip = w;
            return tip != nullptr;
        },
        5000));
    EXPECT_TRUE(available.contains(tip->geometry()))
        << "the tooltip at " << tip->geometry().x() << "," << tip->geometry().y() << ", " << tip->width() << " wide, "
        << tip->height() << " high";
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText().remove(QChar::LineSeparator).remove('\n'), folder);
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderToolTip, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.name); });
