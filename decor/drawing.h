#pragma once
// The drawing of the classic look: the stone background, the control
// shadows, the window frames, and text colours.

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QSize>

#include <functional>

class QPainter;
class QWidget;

namespace kestrune::decor {

// Covers a window with copies of tile drawn at holderSize, column by column,
// top to bottom, from column 0 to width/holder + 1 and row 0 to height/holder + 1.
// Sizes are in pixels; windowSize is the window's outer size.
void TileBackground(QPainter& painter, QSize windowSize, const QPixmap& tile, QSize holderSize);

// A rectangle of the control's size in colour, offset pixels down and right
// (mode 2) or up and left (mode 1); any other mode draws nothing. The painter's
// pen and transform are the same afterwards.
void DrawShadowBox(QPainter& painter, const QRect& control, qint16 mode, qint16 offset, const QColor& colour);

// The classic raised frame drawn inside outer: 3 pixels for a fixed dialog
// frame, 1 pixel for a fixed single one.
void drawWindowFrame(QPainter& painter, const QRect& outer, int thickness);

// The 128 × 128 stone tile, loaded once.
const QPixmap& stoneTile();

// Device pixels to a pixel on painter's device if that is a whole number (1,
// 2, 3, …), else 0. Pictures are scaled by whole pixels at a whole scale and
// smoothly at any other.
int wholeScale(const QPainter& painter);
int wholeNumber(qreal scale); // the same for a scale

// Runs draw on painter; on a device of 2, 3, … device pixels to a pixel, on
// an image at 1 instead, which is then drawn over area scaled by whole pixels:
// lines and text of one pixel become squares exactly where they are at 1.
// draw paints within area (in painter's coordinates). Returns whether it
// drew at 1.
bool paintAtOne(QPainter& painter, const QRect& area, const std::function<void(QPainter&)>& draw);

// picture for a window on the screen at its scale: at a whole scale above 1
// each pixel a square of whole device pixels, at any other picture itself
// (which Qt smooths as it scales it).
QPixmap screenPicture(const QPixmap& picture);

// Gives widget's text (its WindowText) colour.
void setTextColour(QWidget* widget, const QColor& colour);

} // namespace kestrune::decor
