/*
 * Places controls given in twips and positions and scales windows. centreOnScreen chains the
 * steps: it picks a screen, has centredPosition work in whole twips, then lets keptOnScreen pull
 * the corner back into the available area.
 */
#include "decor/geometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kestrune::decor {

void place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(px(left), px(top), px(width), px(height));
}

void placeAt(QWidget* widget, int left, int top) { widget->move(px(left), px(top)); }

long roundHalfEven(double value)
{
    return std::lrint(value); // the default rounding mode rounds halves to even
}

QPoint centredPosition(const QRect& screen, QSize window)
{
    // Each half is cut to whole twips before the subtraction. A 1080 pixel screen gives 16200 / 2
    // = 8100, a 101 pixel window 1515 / 2 = 757; the difference, 7343 twips, is 490 pixels.
    const long top = roundHalfEven(twips(screen.height())) / 2 - roundHalfEven(twips(window.height())) / 2;
    const long left = roundHalfEven(twips(screen.width())) / 2 - roundHalfEven(twips(window.width())) / 2;
    return screen.topLeft() + QPoint(px(static_cast<double>(left)), px(static_cast<double>(top)));
}

QPoint keptOnScreen(QPoint topLeft, QSize window, const QRect& available)
{
    if (window.width() > available.width() || topLeft.x() < available.left())
        topLeft.setX(available.left());
    if (window.height() > available.height() || topLeft.y() < available.top())
        topLeft.setY(available.top());
    return topLeft;
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size includes the frame, since move() places the frame's corner too.
    const QSize size = window->frameGeometry().size();
    window->move(keptOnScreen(centredPosition(screen->geometry(), size), size, screen->availableGeometry()));
}

qreal fittingScale(qreal scale, QSize available, const QList<QSize>& windows)
{
    const auto fits = [&](qreal s) {
        return std::all_of(windows.begin(), windows.end(), [&](QSize w) {
            // Half a device pixel of slack: 427 pixels at 1.5 make 640.5 and still fit 640.
            return w.width() * s <= available.width() + 0.5 && w.height() * s <= available.height() + 0.5;
        });
    };
    if (scale <= 1 || fits(scale))
        return scale;
    // 2.5 gives 2; exactly 2, or 2.005, gives 1.
    int whole = static_cast<int>(std::ceil(scale - 0.01)) - 1; // the largest whole number below scale
    while (whole > 1 && !fits(whole))
        --whole;
    return std::max(whole, 1);
}

} // namespace kestrune::decor
