#pragma once
// The Decor module: the state the windows share, twips, and the drawing of the
// stone background, the control shadows and the classic window frames.

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace Decor {

// The last mouse press on the main window's title strip, in twips.
extern float DragStartX;
extern qint16 DragStartY;

inline constexpr int kTwipsPerPixel = 15;

// Twips to logical pixels, to the nearest pixel.
constexpr int px(double twips)
{
    const double p = twips / kTwipsPerPixel;
    return static_cast<int>(p >= 0 ? p + 0.5 : p - 0.5);
}
constexpr double twips(double pixels) { return pixels * kTwipsPerPixel; }

// Gives a control its name, as the windows' tests and the focus order know it.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Places a widget at left,top with width × height, all in twips.
void place(QWidget* widget, int left, int top, int width, int height);
void placeAt(QWidget* widget, int left, int top); // keeps its size

// Rounds to the nearest whole number, halves to even.
long roundHalfEven(double value);

// The centring rule: half the screen minus half the window, both taken as
// whole numbers (twips). Returns the window's top-left corner in pixels.
QPoint centredPosition(const QRect& screenPixels, QSize windowPixels);
// A window that does not fit the available area (a panel left out, a large
// scale factor) is moved so that its top-left corner is on screen, with the
// title strip or the top controls in reach.
QPoint keptOnScreen(QPoint topLeft, QSize windowPixels, const QRect& available);
void centreOnScreen(QWidget* window); // the centring rule, then keptOnScreen

// Covers a window with copies of tile drawn at holderSize, column by column,
// top to bottom, from column 0 to width/holder + 1 and row 0 to height/holder + 1.
// Sizes are in pixels; windowSize is the window's outer size.
void TileBackground(QPainter& painter, QSize windowSize, const QPixmap& tile, QSize holderSize);

// A rectangle of the control's size in colour, offset pixels down and right
// (mode 2) or up and left (mode 1); any other mode draws nothing. The painter's
// pen and transform are the same afterwards.
void DrawShadowBox(QPainter& painter, const QRect& control, qint16 mode, qint16 offset,
                   const QColor& colour);

// The classic raised frame drawn inside outer: 3 pixels for a fixed dialog
// frame, 1 pixel for a fixed single one.
void drawWindowFrame(QPainter& painter, const QRect& outer, int thickness);

// Tells the user about a failure without stopping anything: the text names the
// file or program and the reason. The box is not modal to the event loop; it
// belongs to parent's window, above it and with the focus (so Return answers
// it). Asked for while that window is not on screen yet (while it loads), it
// opens once the window is shown.
void showProblem(QWidget* parent, const QString& text);

// The 128 × 128 stone tile, loaded once.
const QPixmap& stoneTile();

} // namespace Decor
