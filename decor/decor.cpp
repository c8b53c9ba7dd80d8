/*
 * Places and sizes the windows and their controls from twips, paints their stone background,
 * shadow outlines and raised frames, and reports failures in a message box. Centring runs as a
 * chain: centreOnScreen measures the framed window, centredPosition works out the middle of the
 * screen, and keptOnScreen corrects the result against the available area. showProblem either
 * opens its box at once or leaves that to a KeepInFront filter, which waits for the window to be
 * shown. The painting functions put back the painter state they change.
 */
#include "decor/decor.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace Decor {

float DragStartX = 0;
// A qint16 ends at 32767 twips, which is 2184 pixels at 15 twips to the pixel.
qint16 DragStartY = 0;

void place(QWidget* widget, int left, int top, int width, int height)
{
    // Each value is rounded by itself, so the right edge can differ from the rounded sum: left 8
    // and width 8 give 1 + 1 = 2 pixels, while 16 twips alone give 1.
    widget->setGeometry(px(left), px(top), px(width), px(height));
}

void placeAt(QWidget* widget, int left, int top)
{
    widget->move(px(left), px(top));
}

// 2.5 gives 2 and 3.5 gives 4, as long as the floating-point rounding mode is left at its default.
long roundHalfEven(double value)
{
    return std::lrint(value); // the default rounding mode rounds halves to even
}

QPoint centredPosition(const QRect& screen, QSize window)
{
    // Both halves are whole-number divisions that drop the remainder. On a screen 1080 high, a
    // window 301 high gives 16200 / 2 - 4515 / 2 = 8100 - 2257 = 5843 twips, so pixel 390.
    const long top = roundHalfEven(twips(screen.height())) / 2 - roundHalfEven(twips(window.height())) / 2;
    const long left = roundHalfEven(twips(screen.width())) / 2 - roundHalfEven(twips(window.width())) / 2;
    return screen.topLeft() + QPoint(px(static_cast<double>(left)), px(static_cast<double>(top)));
}

QPoint keptOnScreen(QPoint topLeft, QSize window, const QRect& available)
{
    // The left and top edges decide. With a 40-pixel panel at the top of a 1080 screen, a window
    // 1060 high is centred at 10, exceeds the 1040 available and moves to 40.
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
    // move() places the frame's corner, so the size centred must include the frame too.
    const QSize size = window->frameGeometry().size();
    window->move(keptOnScreen(centredPosition(screen->geometry(), size), size, screen->availableGeometry()));
}

void TileBackground(QPainter& painter, QSize windowSize, const QPixmap& tile, QSize holderSize)
{
    const int stepX = holderSize.width();
    const int stepY = holderSize.height();
    if (stepX <= 0 || stepY <= 0 || tile.isNull())
        return;
    // The extra column covers the remainder of the division: 300 / 128 is 2, and column 2 reaches
    // from 256 to 384. The check above keeps a zero step out of these divisions.
    const int lastColumn = windowSize.width() / stepX + 1;
    for (int i = 0; i <= lastColumn; ++i) {
        const int lastRow = windowSize.height() / stepY + 1;
        for (int j = 0; j <= lastRow; ++j)
            painter.drawPixmap(QRect(i * stepX, j * stepY, stepX, stepY), tile);
    }
}

void DrawShadowBox(QPainter& painter, const QRect& control, qint16 mode, qint16 offset,
                   const QColor& colour)
{
    if (mode != 1 && mode != 2)
        return; // nothing drawn, nothing changed
    const QPen savedPen = painter.pen();
    const QBrush savedBrush = painter.brush();
    const QTransform savedTransform = painter.transform();
    const bool savedAntialiasing = painter.testRenderHint(QPainter::Antialiasing);

    // A one-pixel outline, corners at first and first + (width − 1, height − 1).
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    const QPoint shift(offset, offset);
    const QPoint first = mode == 2 ? control.topLeft() + shift : control.topLeft() - shift;
    // drawRect with a one-pixel pen covers one pixel more than the size it is given, hence the -
    // 1.
    painter.drawRect(first.x(), first.y(), control.width() - 1, control.height() - 1);

    painter.setRenderHint(QPainter::Antialiasing, savedAntialiasing);
    painter.setBrush(savedBrush);
    painter.setPen(savedPen);
    painter.setTransform(savedTransform);
}

void drawWindowFrame(QPainter& painter, const QRect& outer, int thickness)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The second colour is drawn last, so it owns the bottom-left and top-right corners that both
    // pairs of lines share.
    auto ring = [&painter](QRect r, QColor topLeft, QColor bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    const QColor face(192, 192, 192), light(255, 255, 255), shade(128, 128, 128), dark(0, 0, 0);
    if (thickness <= 1) {
        ring(outer, dark, dark);
    } else {
        ring(outer, face, dark);
        ring(outer.adjusted(1, 1, -1, -1), light, shade);
        for (int k = 2; k < thickness; ++k)
            ring(outer.adjusted(k, k, -k, -k), face, face);
    }
    painter.restore();
}

namespace {

void present(QMessageBox* box)
{
    // open() returns at once and the answer is not waited for, so callers carry on while the box
    // is up.
    box->open();
    box->raise();
    box->activateWindow();
}

// Keeps a message in front of the window it belongs to: held back until that
// window is shown (then opened once the window's own showing, and its raising
// by whoever showed it, is done), and brought back to the front with the
// focus whenever the window is activated, by a click on it for example; a
// window manager may give the focus to the window the message blocks.
class KeepInFront : public QObject {
public:
    // As a child of the box the filter is destroyed with it, which also takes it off the window
    // and keeps box_ valid for as long as it is used.
    KeepInFront(QWidget* window, QMessageBox* box) : QObject(box), box_(box) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The zero timer runs after the current event has been handled. With box_ as its context,
        // the call is dropped if the box is deleted first.
        if (event->type() == QEvent::Show && !box_->isVisible())
            QTimer::singleShot(0, box_, [box = box_] { present(box); });
        else if (event->type() == QEvent::WindowActivate && box_->isVisible())
            QTimer::singleShot(0, box_, [box = box_] {
                box->raise();
                box->activateWindow();
            });
        return false;
    }

private:
    QMessageBox* box_;
};

} // namespace

void showProblem(QWidget* parent, const QString& text)
{
    QWidget* window = parent ? parent->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kestrune"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("problem"));
    // Nobody keeps the pointer: closing deletes the box, and so does the end of the window that
    // owns it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (window)
        new KeepInFront(window, box);
    if (!window || window->isVisible())
        present(box);
}

const QPixmap& stoneTile()
{
    // Loaded at the first call rather than at program start, because a QPixmap needs the
    // QGuiApplication to exist.
    static const QPixmap tile(QStringLiteral(":/assets/stone.png"));
    return tile;
}

} // namespace Decor
