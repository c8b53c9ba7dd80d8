#pragma once
// The splash window's line and shape figures: lightweight drawings on the
// window, each a small transparent widget so that it can be shown and hidden.

#include <QColor>
#include <QLine>
#include <QList>
#include <QWidget>

namespace kestrune::windows {

// Straight segments given in twips on the parent, drawn with a pen of
// width pixels.
class LineFigure : public QWidget {
    Q_OBJECT
public:
    LineFigure(QWidget* parent, const QList<QLine>& segmentsTwips, const QColor& colour, int width);

    // The segments in pixels on the parent.
    QList<QLine> segments() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QLine> lines_; // in this widget's pixels
    QColor colour_;
    int width_;
};

// A circle as wide as the smaller side of its box, centred in it: filled
// without a border, or a border without fill.
class CircleFigure : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Filled, Outline };
    CircleFigure(QWidget* parent, Kind kind, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor colour_;
};

} // namespace kestrune::windows
