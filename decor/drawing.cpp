/*
 * Draws the stone background, shadow outlines and window frames so that at a whole device scale
 * each logical pixel becomes an even square. wholeNumber reduces a scale to an integer, or to 0
 * for one between whole numbers, and wholeScale applies it to the painter's device. DrawShadowBox
 * and drawWindowFrame pass their drawing as a function to paintAtOne, which runs it either
 * directly or on a small image that it then enlarges. TileBackground just switches smoothing, and
 * screenPicture enlarges a picture ahead of its use.
 */
#include "decor/drawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace kestrune::decor {

void TileBackground(QPainter& painter, QSize windowSize, const QPixmap& tile, QSize holderSize)
{
    const int stepX = holderSize.width();
    const int stepY = holderSize.height();
    if (stepX <= 0 || stepY <= 0 || tile.isNull())
        return;
    // Whole pixels at a whole scale; between whole numbers smoothed rather
    // than given pixels of two sizes.
    const bool wasSmooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, wholeScale(painter) == 0);
    // For a window 700 wide and a step of 128 this is 5 + 1 = 6; column 5 covers 640 to 768, and
    // column 6 lies outside.
    const int lastColumn = windowSize.width() / stepX + 1;
    for (int i = 0; i <= lastColumn; ++i) {
        const int lastRow = windowSize.height() / stepY + 1;
        for (int j = 0; j <= lastRow; ++j)
            painter.drawPixmap(QRect(i * stepX, j * stepY, stepX, stepY), tile);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
}

void DrawShadowBox(QPainter& outer, const QRect& control, qint16 mode, qint16 offset, const QColor& colour)
{
    if (mode != 1 && mode != 2)
        return; // nothing drawn, nothing changed
    const QPoint shift(offset, offset);
    // Must match the rectangle drawn below: paintAtOne may give the drawing an image of just this
    // size, and whatever falls outside it is lost.
    const QRect area = control.translated(mode == 2 ? shift : -shift);
    paintAtOne(outer, area, [&](QPainter& painter) {
        const QPen savedPen = painter.pen();
        const QBrush savedBrush = painter.brush();
        const QTransform savedTransform = painter.transform();
        const bool savedAntialiasing = painter.testRenderHint(QPainter::Antialiasing);

        // A one-pixel outline, corners at first and first + (width − 1, height − 1).
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        const QPoint first = mode == 2 ? control.topLeft() + shift : control.topLeft() - shift;
        painter.drawRect(first.x(), first.y(), control.width() - 1, control.height() - 1);

        painter.setRenderHint(QPainter::Antialiasing, savedAntialiasing);
        painter.setBrush(savedBrush);
        painter.setPen(savedPen);
        painter.setTransform(savedTransform);
    });
}

void drawWindowFrame(QPainter& target, const QRect& outer, int thickness)
{
    paintAtOne(target, outer, [&](QPainter& painter) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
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
            // The rings move inwards one pixel at a time: a thickness of 3 adds a single face ring
            // at k = 2, and a thickness of 2 adds none.
            for (int k = 2; k < thickness; ++k)
                ring(outer.adjusted(k, k, -k, -k), face, face);
        }
        painter.restore();
    });
}

const QPixmap& stoneTile()
{
    static const QPixmap tile(QStringLiteral(":/assets/stone.png"));
    return tile;
}

int wholeScale(const QPainter& painter)
{
    // A painter that has no device counts as scale 1.
    return wholeNumber(painter.device() ? painter.device()->devicePixelRatio() : 1);
}

int wholeNumber(qreal scale)
{
    const long whole = std::lround(scale);
    // The tolerance accepts a scale that is slightly off: 1.995 gives 2, while 1.25 gives 0. A
    // scale that rounds to 0, such as 0.3, gives 0 as well.
    return whole >= 1 && std::abs(scale - static_cast<qreal>(whole)) < 0.01 ? static_cast<int>(whole) : 0;
}

// draw runs exactly once, before the return, and the result tells whether it went through the
// image. It has to use the painter it is handed, not the outer one.
bool paintAtOne(QPainter& painter, const QRect& area, const std::function<void(QPainter&)>& draw)
{
    const QTransform& transform = painter.worldTransform();
    // Enlarging by squares needs a plain shift by whole logical pixels; a rotation, a scaling or a
    // shift such as 0.5 falls back to direct drawing, as does an empty area.
    const bool wholeShift = transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy());
    if (wholeScale(painter) < 2 || !wholeShift || area.isEmpty()) {
        draw(painter);
        return false;
    }
    QImage one(area.size(), QImage::Format_ARGB32_Premultiplied);
    // What draw leaves unpainted stays transparent, so the target shows through there.
    one.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn. State that draw changes
        // here does not reach the outer painter.
        QPainter at1(&one);
        at1.setFont(painter.font());
        at1.setPen(painter.pen());
        at1.setBrush(painter.brush());
        at1.setLayoutDirection(painter.layoutDirection());
        at1.setRenderHints(painter.renderHints());
        // Lets draw keep the outer coordinates: with area at 40,30, that point lands on 0,0 of the
        // image.
        at1.translate(-area.topLeft());
        draw(at1);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // At scale 2 a 100 × 20 image fills 200 × 40 device pixels, each of its pixels a 2 × 2 square
    // because smoothing is off.
    painter.drawImage(area, one);
    painter.restore();
    return true;
}

QPixmap screenPicture(const QPixmap& picture)
{
    const int scale = wholeNumber(qApp->devicePixelRatio());
    // A picture that already has a ratio of its own is returned as it is, so a second call does
    // not enlarge it again.
    if (scale < 2 || picture.isNull() || picture.devicePixelRatio() != 1)
        return picture;
    QPixmap scaled = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Keeps the logical size: 32 × 32 at scale 2 becomes 64 × 64 pixels, still laid out as 32 ×
    // 32.
    scaled.setDevicePixelRatio(scale);
    return scaled;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Without a colour group this sets the colour for the active, inactive and disabled states
    // alike.
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace kestrune::decor
