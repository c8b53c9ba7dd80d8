/*
 * Draws the line and circle figures as child widgets that let mouse events through. LineFigure
 * converts its segments from twips to parent pixels, sizes itself around them and stores them
 * relative to its own corner for painting.
 */
#include "windows/secondary/splash_figures.h"

#include "decor/geometry.h"

#include <QPainter>

#include <algorithm>

namespace kestrune::windows {

LineFigure::LineFigure(QWidget* parent, const QList<QLine>& segmentsTwips, const QColor& colour, int width)
    : QWidget(parent), colour_(colour), width_(width)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QRect bounds;
    QList<QLine> onParent;
    for (const QLine& s : segmentsTwips) {
        const QLine line(decor::px(s.x1()), decor::px(s.y1()), decor::px(s.x2()), decor::px(s.y2()));
        onParent.append(line);
        // Normalised because a segment may run up or left, which would give a negative size.
        bounds |= QRect(line.p1(), line.p2()).normalized();
    }
    // Room for the pen on every side.
    bounds.adjust(-width_, -width_, width_, width_);
    setGeometry(bounds);
    // With a pen of 2, a topmost and leftmost point at (40, 8) puts the corner at (38, 6), so the
    // point is stored as (2, 2).
    for (const QLine& line : onParent)
        lines_.append(line.translated(-bounds.topLeft()));
}

QList<QLine> LineFigure::segments() const
{
    QList<QLine> onParent;
    for (const QLine& line : lines_)
        onParent.append(line.translated(pos()));
    return onParent;
}

void LineFigure::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(colour_, width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLines(lines_);
}

CircleFigure::CircleFigure(QWidget* parent, Kind kind, const QColor& colour)
    : QWidget(parent), kind_(kind), colour_(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CircleFigure::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A 12 × 14 box gives a circle of 12 at offset (0, 1).
    const int d = std::min(width(), height());
    const QRect circle((width() - d) / 2, (height() - d) / 2, d, d);
    if (kind_ == Kind::Filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(circle);
    } else {
        painter.setPen(QPen(colour_, 1));
        painter.setBrush(Qt::NoBrush);
        // The pen reaches one pixel past the rectangle at right and bottom; shrinking it keeps the
        // border inside the widget.
        painter.drawEllipse(circle.adjusted(0, 0, -1, -1));
    }
}

} // namespace kestrune::windows
