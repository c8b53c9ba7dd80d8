#include "windows/main/folder_label.h"

#include <QEvent>

namespace kestrune::windows {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

} // namespace

QString shortenedFolder(const QString& folder, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(folder) <= width)
        return folder;
    const QString ellipsis(QChar(0x2026));
    // The end from a separator on: as many whole folders as take no more than
    // half the width, the last one at least; the beginning fills the rest.
    QString tail;
    for (qsizetype at = folder.size() - 2; at > 0; --at) {
        if (!isSeparator(folder.at(at)))
            continue;
        const QString longer = folder.mid(at);
        if (!tail.isEmpty() && metrics.horizontalAdvance(longer) > width / 2)
            break;
        tail = longer;
    }
    const int room = width - metrics.horizontalAdvance(ellipsis + tail);
    qsizetype head = 0;
    while (head < folder.size() && metrics.horizontalAdvance(folder.left(head + 1)) <= room)
        ++head;
    // Too little is left for the beginning (the last folder alone is long):
    // the middle goes by characters.
    if (tail.isEmpty() || head < 3 || head + tail.size() >= folder.size())
        return metrics.elidedText(folder, Qt::ElideMiddle, width);
    return folder.left(head) + ellipsis + tail;
}

FolderLabel::FolderLabel(QWidget* parent) : QLabel(parent) { }

void FolderLabel::setFolder(const QString& folder)
{
    folder_ = folder;
    setAccessibleName(folder);
    showFolder();
}

void FolderLabel::showFolder()
{
    setText(shortenedFolder(folder_, fontMetrics(), contentsRect().width()));
    setToolTip(isShortened() ? folder_ : QString());
}

void FolderLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        showFolder();
}

void FolderLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showFolder();
}

} // namespace kestrune::windows
