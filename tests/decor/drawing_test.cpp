// The stone background's tile grid and the control shadows, painted on images.

#include "decor/drawing.h"
#include "decor/geometry.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Paints the tile grid and the control shadows on white in-memory images and compares the result
// pixel by pixel, then checks window placement on plain rectangles. The tile carries a different
// colour in two opposite corners, so a copy's start and end can be found after stretching. In the
// pixel tests the painter lives in an inner block, because painting has to end before the image is
// read.
constexpr QRgb kWhite = 0xffffffff, kBlack = 0xff000000;
constexpr QRgb kCornerMark = 0xffff0000, kFarMark = 0xff0000ff, kFill = 0xff00ff00;

// A 128 × 128 tile that shows where each copy starts and ends.
QPixmap markedTile()
{
    // RGB32 has no transparency and reads back with alpha 255, which is why the colour constants
    // start with ff and can be compared directly.
    QImage tile(128, 128, QImage::Format_RGB32);
    tile.fill(kFill);
    tile.setPixel(0, 0, kCornerMark);
    tile.setPixel(127, 127, kFarMark);
    return QPixmap::fromImage(tile);
}

struct GridCase {
    const char* name;
    QSize window;
    int holder;     // the holder's width and height
    // The number of whole holders that fit, plus one: 435 / 128 gives 3, so the last column is 4
    // and there are five columns, counting column 0.
    int lastColumn; // the grid runs 0..lastColumn and 0..lastRow
    int lastRow;
};

class TileGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(TileGrid, CoversEveryColumnUpToOnePastTheEdge)
{
    const GridCase& c = GetParam();
    QImage canvas(900, 700, QImage::Format_RGB32);
    canvas.fill(kWhite);
    {
        QPainter painter(&canvas);
        kestrune::decor::TileBackground(painter, c.window, markedTile(), QSize(c.holder, c.holder));
    }
    const int step = c.holder;
    int copies = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            copies += canvas.pixel(x, y) == kCornerMark;
    // Counted over the whole canvas, so a copy off the grid is noticed too, which the cell by cell
    // check below could miss. Column 4 and row 2 mean 5 × 3 = 15 copies. A corner mark blended or
    // widened by the stretching would also upset the count.
    EXPECT_EQ(copies, (c.lastColumn + 1) * (c.lastRow + 1));

    // Takes in the cells that lie wholly on the canvas, 7 × 5 of them at 128 pixels. That is more
    // than the largest grid in the table, so the cells just beyond it are checked to be still
    // white.
    for (int i = 0; (i + 1) * step <= canvas.width(); ++i) {
        for (int j = 0; (j + 1) * step <= canvas.height(); ++j) {
            const bool inGrid = i <= c.lastColumn && j <= c.lastRow;
            SCOPED_TRACE(testing::Message() << "column " << i << ", row " << j);
            // Each copy starts at i × step and ends, stretched to the holder's size, one pixel short of the next.
            EXPECT_EQ(canvas.pixel(i * step, j * step), inGrid ? kCornerMark : kWhite);
            EXPECT_EQ(canvas.pixel(i * step + step - 1, j * step + step - 1), inGrid ? kFarMark : kWhite);
            // One pixel in from the top right corner, away from both marks: it shows that the body
            // of the copy was painted, not just its corners.
            EXPECT_EQ(canvas.pixel(i * step + step - 2, j * step + 1), inGrid ? kFill : kWhite);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Decor, TileGrid,
                         ::testing::Values(GridCase{"ThreeTilesWide", {384, 200}, 128, 4, 2},
                                           GridCase{"MainWindow", {435, 223}, 128, 4, 2},
                                           GridCase{"HelpHolderStretched", {396, 140}, 132, 4, 2},
                                           GridCase{"SmallerThanOneTile", {100, 60}, 128, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShadowCase {
    const char* name;
    qint16 mode;
    bool draws;
    QPoint first; // the outline's first corner
};

class Shadow : public ::testing::TestWithParam<ShadowCase> {};

// The control at 20,30, 40 × 25 pixels, offset 5.
const QRect kControl(20, 30, 40, 25);
constexpr qint16 kOffset = 5;

TEST_P(Shadow, OutlinesTheControlsSizeShifted)
{
    const ShadowCase& c = GetParam();
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(kWhite);
    {
        QPainter painter(&canvas);
        kestrune::decor::DrawShadowBox(painter, kControl, c.mode, kOffset, Qt::black);
    }
    // For modes that draw nothing the whole image must still be white. The case's first corner is
    // a placeholder there and is not read.
    if (!c.draws) {
        QImage blank(canvas.size(), canvas.format());
        blank.fill(kWhite);
        EXPECT_EQ(canvas, blank);
        return;
    }
    // Corners at first and first + (width − 1, height − 1): the control's own size.
    const QPoint a = c.first, b = c.first + QPoint(kControl.width() - 1, kControl.height() - 1);
    int black = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            // For DownRight the corners are 25,35 and 64,59, since 25 + 40 − 1 = 64 and 35 + 25 −
            // 1 = 59. Pixels between the sides must stay white, so a filled box fails as well.
            const bool onOutline = ((x == a.x() || x == b.x()) && y >= a.y() && y <= b.y())
                                   || ((y == a.y() || y == b.y()) && x >= a.x() && x <= b.x());
            black += canvas.pixel(x, y) == kBlack;
            if (onOutline != (canvas.pixel(x, y) == kBlack))
                ADD_FAILURE() << "pixel " << x << "," << y << (onOutline ? " should be black" : " should be white");
        }
    // The four corners belong to two sides each and are taken off once: 80 + 50 − 4 = 126.
    EXPECT_EQ(black, 2 * kControl.width() + 2 * kControl.height() - 4);
}

// With offset 5, mode 2 moves the corner 20,30 to 25,35 and mode 1 moves it to 15,25.
INSTANTIATE_TEST_SUITE_P(Decor, Shadow,
                         ::testing::Values(ShadowCase{"DownRight", 2, true, {25, 35}},
                                           ShadowCase{"UpLeft", 1, true, {15, 25}},
                                           ShadowCase{"ModeZero", 0, false, {}},
                                           ShadowCase{"ModeThree", 3, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Shadow, LeavesThePaintersPenTransformAndBrushAsTheyWere)
{
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(kWhite);
    QPainter painter(&canvas);
    // Pen, brush and transform all differ from a new painter's defaults, so putting back the
    // defaults instead of the caller's values would fail too.
    const QPen pen(Qt::red, 3, Qt::DashLine);
    const QBrush brush(Qt::blue);
    const QTransform transform = QTransform::fromTranslate(7, 3).scale(1.5, 1.5);
    // Modes 0 and 3 are included because a call that draws nothing must leave the state alone as
    // well. The state is set afresh each round, so one mode's failure does not carry over to the
    // next.
    for (qint16 mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.setTransform(transform);
        kestrune::decor::DrawShadowBox(painter, kControl, mode, kOffset, Qt::black);
        EXPECT_EQ(painter.pen(), pen);
        EXPECT_EQ(painter.brush(), brush);
        EXPECT_EQ(painter.transform(), transform);
    }
}

} // namespace

namespace {

struct Placement {
    const char* name;
    QPoint centred;
    QSize window;
    QRect available;
    QPoint expected;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as Placement.
// The names hold spaces and cannot serve as test names; this shows them beside the numbered cases
// instead.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class KeptOnScreen : public ::testing::TestWithParam<Placement> {};

} // namespace

TEST_P(KeptOnScreen, TheTopLeftCornerStaysInReach)
{
    const Placement& p = GetParam();
    // Where the window is larger than the area, the top left corner wins over the far edge: 461
    // pixels at y = 100 on a 400 pixel screen go to 0, not to −61. The limits are the area's own
    // edges, which may be negative or start below a panel.
    EXPECT_EQ(kestrune::decor::keptOnScreen(p.centred, p.window, p.available), p.expected);
}

// The help window, 347 × 461, on a 1280 × 800 screen at scale 2 (640 × 400
// logical pixels) would be centred at y = -30.
INSTANTIATE_TEST_SUITE_P(
    Decor, KeptOnScreen,
    ::testing::Values(
        Placement{"fits: centred as it is", {468, 288}, {347, 223}, {0, 0, 1280, 800}, {468, 288}},
        Placement{"too tall", {146, -30}, {347, 461}, {0, 0, 640, 400}, {146, 0}},
        Placement{"too wide and tall", {-50, -30}, {740, 461}, {0, 0, 640, 400}, {0, 0}},
        Placement{"under a top panel", {146, -30}, {347, 461}, {0, 24, 640, 376}, {146, 24}},
        Placement{"on a second screen", {1426, -30}, {347, 461}, {1280, 0, 640, 400}, {1426, 0}},
        Placement{"too tall on a screen to the left", {-494, 100}, {347, 461}, {-640, 0, 640, 400}, {-494, 0}}));
