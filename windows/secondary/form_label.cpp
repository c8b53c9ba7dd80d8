/*
 * Shows a caption with its line breaks unified and turns a left press and release into clicked().
 * setCaption keeps the raw text for caption() and gives the converted copy to QLabel. The two
 * mouse handlers share pressed_, set by the press and used up by the release.
 */
#include "windows/secondary/form_label.h"

#include <QMouseEvent>

namespace kestrune::windows {

FormLabel::FormLabel(QWidget* parent, const QString& caption) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    if (!caption.isEmpty()) // a caption given later costs nothing now
        setCaption(caption);
}

void FormLabel::setCaption(const QString& caption)
{
    caption_ = caption;
    setText(shownText(caption));
}

QString FormLabel::shownText(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c != u'\n' && c != u'\r') {
            shown += c;
            continue;
        }
        // LF CR and CR LF are one break each, so are a lone LF or CR.
        const QChar partner = c == u'\n' ? u'\r' : u'\n';
        // Only the other character pairs up: "a\n\rb" becomes "a\nb", while "a\n\nb" keeps both
        // breaks.
        if (i + 1 < caption.size() && caption.at(i + 1) == partner)
            ++i;
        shown += u'\n';
    }
    return shown;
}

void FormLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void FormLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the label before letting go cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

} // namespace kestrune::windows
