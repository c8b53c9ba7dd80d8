/*
 * Paints a check box whose caption may wrap over several lines, with the box level with the first
 * line, and takes clicks over the whole widget.
 */
#include "windows/main/wrapping_check_box.h"

#include "decor/classic_face.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kestrune::windows {

void WrappingCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;

    // The box stands at the top, beside the first line of the caption.
    const int line = fontMetrics().height();
    QStyleOptionButton box = option;
    box.text.clear();
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    // Only the left edge and size come from the style; the top is worked out from one line of
    // text. With a line of 16 and a box of 13 it is 3 / 2 + 1 = 2.
    box.rect = QRect(indicator.left(), (line - indicator.height()) / 2 + 1, indicator.width(), indicator.height());
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    // QRect's right() is the last pixel inside, hence the 1 before the style's spacing.
    const int textLeft = indicator.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    const QRect textRect(textLeft, 0, width() - textLeft, height());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    decor::drawClassicText(p, textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, caption);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = p.fontMetrics().boundingRect(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption).adjusted(-1, 0, 1, 1);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const
{
    // Replaces the style's click area, so a press beside a short last line counts too.
    return rect().contains(pos);
}

} // namespace kestrune::windows
