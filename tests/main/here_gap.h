#pragma once
// Where "here" sits against the Run page's sentence: in the gap the blanks
// leave between "click" and "!", on that line, whatever the font.

#include <QLabel>
#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace kestrune::testing {

// Empty when "here" is in the gap, else what is wrong. window holds the
// sentence (Label2) and "here" (Label3).
inline QString hereOutsideTheGap(QWidget* window)
{
    auto* sentence = window->findChild<QLabel*>(QStringLiteral("Label2"));
    auto* link = window->findChild<QLabel*>(QStringLiteral("Label3"));
    if (!sentence || !link)
        return QStringLiteral("no Label2 or Label3");

    // The sentence as the label wraps it.
    const QString text = sentence->text();
    QTextLayout layout(text, sentence->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(sentence->contentsRect().width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();

    const int gapStart = text.indexOf(QStringLiteral("click")) + 5;
    const int gapEnd = text.indexOf(QLatin1Char('!'));
    const QTextLine line = layout.lineForTextPosition(gapStart);
    if (!line.isValid() || layout.lineForTextPosition(gapEnd).lineNumber() != line.lineNumber())
        return QStringLiteral("the gap after \"click\" is split across lines");
    const QPoint origin = sentence->mapTo(window, sentence->contentsRect().topLeft());
    const double left = origin.x() + line.cursorToX(gapStart);
    const double right = origin.x() + line.cursorToX(gapEnd);
    const QPoint at = link->mapTo(window, QPoint(0, 0));
    const int width = link->fontMetrics().horizontalAdvance(link->text());
    if (at.x() < left)
        return QStringLiteral("\"here\" starts at %1, inside \"click\" (the gap starts at %2)").arg(at.x()).arg(left);
    if (at.x() + width > right)
        return QStringLiteral("\"here\" ends at %1, over \"!\" (at %2)").arg(at.x() + width).arg(right);
    const double top = origin.y() + line.y();
    const double middle = at.y() + link->height() / 2.0;
    if (middle <= top || middle >= top + line.height())
        return QStringLiteral("\"here\" (middle %1) is off the gap's line (%2 to %3)")
            .arg(middle)
            .arg(top)
            .arg(top + line.height());
    return {};
}

} // namespace kestrune::testing
