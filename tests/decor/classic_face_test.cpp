// The classic face from fonts-wine: its metrics, and which captions it draws.

#include "decor/classic_face.h"
#include "decor/settings.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks what Qt draws for requests of the classic face once its file has been loaded, and which
// family and drawing style captionFont picks by size, weight and slant. The ClassicFace fixture
// loads the file before its tests and skips them where it is absent; Caption inherits that and
// adds a table of cases. Failed loads are tested without the fixture, so they are checked on
// machines that lack the font too.
QFont sansSerif(double points, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

class ClassicFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QString::fromUtf8(kestrune::decor::kClassicFontFile)))
            GTEST_SKIP() << "skipped: " << kestrune::decor::kClassicFontFile
                         << " is missing (Debian: fonts-wine; tools/setup.sh installs it)";
        // A file that is there but does not load is a failure, not a skip. SetUp runs for each
        // test, so a repeated load in one process has to return true again.
        ASSERT_TRUE(kestrune::decor::loadClassicFace(QString::fromUtf8(kestrune::decor::kClassicFontFile)));
    }
};

TEST(ClassicFaceFile, ThatIsMissingOrNoFontChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notAFont(dir.filePath(QStringLiteral("ms_sans_serif.ttf")));
    ASSERT_TRUE(notAFont.open(QIODevice::WriteOnly) && notAFont.write("not a font") > 0);
    notAFont.close();
    // Taken from the present state, not assumed false: an earlier test in the same process may
    // have loaded the face already.
    const bool before = kestrune::decor::classicFaceLoaded();
    for (const QString& file : {QString(), dir.filePath(QStringLiteral("missing.ttf")), notAFont.fileName()}) {
        EXPECT_FALSE(kestrune::decor::loadClassicFace(file)) << file.toStdString();
        EXPECT_EQ(kestrune::decor::classicFaceLoaded(), before) << file.toStdString();
    }
}

TEST_F(ClassicFace, DrawsTheTabCaptionAsTheClassicWindowDid)
{
    const QFont font = sansSerif(8.25);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("MS Sans Serif"));
    const QFontMetrics metrics(font);
    // At 96 dots per inch 8.25 points are 11 pixels. Both numbers are exact, so they also notice a
    // substitute face with other widths.
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("Run Shadow Warrior")), 99);
    EXPECT_EQ(metrics.height(), 13);
}

struct CaptionCase {
    const char* name;
    double points;
    bool bold;
    bool italic;
    const char* family; // what draws it
    bool doubled; // bold drawn as the regular cut twice
};

class Caption : public ClassicFace, public ::testing::WithParamInterface<CaptionCase> { };

TEST_P(Caption, IsDrawnByTheFaceClosestToTheClassicOne)
{
    const CaptionCase& c = GetParam();
    const QFont font = kestrune::decor::captionFont(sansSerif(c.points, c.bold, c.italic));
    EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.family));
    EXPECT_EQ(kestrune::decor::drawsDoubled(font), c.doubled);
}

INSTANTIATE_TEST_SUITE_P(Captions, Caption,
                         ::testing::Values(CaptionCase {"Text", 8.25, false, false, "MS Sans Serif", false},
                                           CaptionCase {"BoldText", 8.25, true, false, "MS Sans Serif", true},
                                           CaptionCase {"TitleStrip", 9.75, true, true, "Liberation Sans", false},
                                           CaptionCase {"ExitAndAbout", 12, true, false, "Liberation Sans", false},
                                           CaptionCase {"Modified", 18, true, false, "Liberation Sans", false}),
                         [](const ::testing::TestParamInfo<CaptionCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
