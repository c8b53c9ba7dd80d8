// The pictures built into the program: sizes, colour depth, ground, and the
// stone tile's seams.

#include "decor/drawing.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Loads the built-in pictures and the icon files meant for installing, and checks their decoded
// sizes, colours and pixels. The Picture table covers what the indexed pictures have in common,
// and the Icon tests count colours instead of comparing shapes. The Stone test uses
// columnDifference to compare the step across the tile's seam with the steps inside it.
struct PictureCase {
    const char* path;
    QSize size;
    int maxColours;
    bool onGround; // opaque, on the windows' light grey
};

class Picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, IsIndexedAtItsSize)
{
    const PictureCase& c = GetParam();
    const QImage image(QString::fromLatin1(c.path));
    // A picture that is missing or cannot be decoded gives a null image, which has no pixels to
    // read further down.
    ASSERT_FALSE(image.isNull()) << c.path;
    EXPECT_EQ(image.size(), c.size);
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    // colorCount is the length of the colour table, not the number of colours in use, and is 0 for
    // formats without a table.
    EXPECT_GT(image.colorCount(), 1);
    EXPECT_LE(image.colorCount(), c.maxColours);
    if (c.onGround) {
        const QRgb ground = qRgb(192, 192, 192);
        const int r = image.width() - 1, b = image.height() - 1;
        // pixel() resolves the index to a colour with its alpha, and qRgb has alpha 255, so a
        // transparent grey corner fails too.
        for (QPoint p : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
            EXPECT_EQ(image.pixel(p), ground) << c.path << " at " << p.x() << "," << p.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, Picture,
                         ::testing::Values(PictureCase{":/assets/stone.png", {128, 128}, 256, false},
                                           PictureCase{":/assets/warrior.png", {75, 112}, 256, true},
                                           PictureCase{":/assets/swordsman.png", {59, 176}, 256, true},
                                           // sixteen colours and the clear one
                                           PictureCase{":/assets/icon16.png", {16, 16}, 17, false},
                                           PictureCase{":/assets/icon32.png", {32, 32}, 17, false}));

TEST(Icon, IsAYellowBoltOutlinedInBlackOnClear)
{
    for (const char* path : {":/assets/icon16.png", ":/assets/icon32.png", ":/assets/icon.svg"}) {
        SCOPED_TRACE(path);
        // One common format lets the indexed icons and the drawn SVG be counted alike.
        const QImage icon = QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull());
        int yellow = 0, black = 0, clear = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb p = icon.pixel(x, y);
                // Yellow and black count only when exact and fully opaque, so the SVG's smoothed
                // edge pixels fall into neither; clear goes by alpha alone.
                yellow += p == qRgb(255, 255, 0);
                black += p == qRgb(0, 0, 0);
                clear += qAlpha(p) == 0;
            }
        // At 16 × 16 the counts must exceed 16 yellow, 32 black and 64 clear; at 32 × 32 they must
        // exceed 64, 64 and 256.
        EXPECT_GT(yellow, icon.width() * icon.height() / 16);
        EXPECT_GT(black, icon.width() * 2);
        EXPECT_GT(clear, icon.width() * icon.height() / 4);
    }
    EXPECT_EQ(QImageReader(QStringLiteral(":/assets/icon.svg")).size(), QSize(32, 32));
}

TEST(Icon, IsBuiltForInstallingAtEverySize)
{
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(KESTRUNE_ICON_DIR "/kestrune-%1.png").arg(size);
        // A missing file gives a null image of size 0 × 0, so it fails here without a check of its
        // own.
        EXPECT_EQ(QImage(path).size(), QSize(size, size)) << path.toStdString();
    }
}

double grey(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

// Mean absolute difference between column a and column b (or rows, transposed).
double columnDifference(const QImage& image, int a, int b)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += std::abs(grey(image, a, y) - grey(image, b, y));
    return sum / image.height();
}

TEST(Stone, IsGreyAndTilesWithoutSeams)
{
    const QImage stone = kestrune::decor::stoneTile().toImage();
    ASSERT_EQ(stone.size(), QSize(128, 128));
    // The matrix swaps x and y, so the same column measure then compares rows.
    for (const QImage& image : {stone, stone.transformed(QTransform(0, 1, 1, 0, 0, 0))}) { // columns, then rows
        const int last = image.width() - 1;
        double inside = 0;
        for (int x = 0; x < last; ++x)
            inside += columnDifference(image, x, x + 1);
        inside /= last;
        EXPECT_GT(inside, 2.0) << "the stone has some texture";
        // Column 127 meets column 0 when the tile repeats. That step may be no larger than the
        // average of the 127 steps inside.
        EXPECT_LE(columnDifference(image, last, 0), inside) << "the far edge runs on into the near one";
    }
    // Read from the file again for its colour table, which an image made from a pixmap need not
    // keep.
    const QImage original(QStringLiteral(":/assets/stone.png"));
    for (QRgb c : original.colorTable())
        EXPECT_LE(std::abs(qRed(c) - qBlue(c)), 12) << "a grey";
}

} // namespace
