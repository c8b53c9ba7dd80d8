#pragma once
// Twips (15 to a logical pixel) and the places of windows and controls: the
// control tables give places and sizes in twips.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace kestrune::decor {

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

// Half of a length in pixels, in whole twips: the classic forms centre
// their controls with it.
inline int halfTwips(int pixels) { return static_cast<int>(roundHalfEven(twips(pixels)) / 2); }

// The centring rule: half the screen minus half the window, both taken as
// whole numbers (twips). Returns the window's top-left corner in pixels.
QPoint centredPosition(const QRect& screenPixels, QSize windowPixels);
// A window that does not fit the available area (a panel left out, a large
// scale factor) is moved so that its top-left corner is on screen, with the
// title strip or the top controls in reach.
QPoint keptOnScreen(QPoint topLeft, QSize windowPixels, const QRect& available);
void centreOnScreen(QWidget* window); // the centring rule, then keptOnScreen

// The scale (device pixels to a pixel) to draw the windows at, where the
// desktop asks for scale and the screen's available area is available device
// pixels: scale itself if every window (outer sizes in pixels) fits there,
// else the largest whole scale below it at which they all do, 1 at the least.
// A scale of 1 or less stays as it is.
qreal fittingScale(qreal scale, QSize available, const QList<QSize>& windows);

} // namespace kestrune::decor
