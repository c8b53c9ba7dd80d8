#include "windows/main/folder_label.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <utility>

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

QStringList folderLines(const QString& folder, const QFontMetrics& metrics, int width)
{
    // The pieces: each name with the separator after it.
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype at = 0; at < folder.size(); ++at)
        if (isSeparator(folder.at(at)) || at + 1 == folder.size()) {
            pieces << folder.mid(from, at + 1 - from);
            from = at + 1;
        }
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    QStringList lines;
    QString line;
    for (const QString& piece : pieces) {
        if (fits(line + piece)) {
            line += piece;
            continue;
        }
        if (!line.isEmpty())
            lines << std::exchange(line, QString());
        if (fits(piece)) {
            line = piece;
            continue;
        }
        // A name longer than a line: broken between characters (whole
        // graphemes), at least one to a line.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
        qsizetype start = 0;
        qsizetype end = 0;
        for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
            if (end > start && !fits(piece.mid(start, next - start))) {
                lines << piece.mid(start, end - start);
                start = end;
            }
            end = next;
        }
        line = piece.mid(start);
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

QString folderToolTip(const QString& folder, const QScreen* screen)
{
    // The room on the screen less the tooltip's own frame and margins on
    // either side, and a pixel it keeps spare.
    const int frame = QApplication::style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth);
    const int room = (screen ? screen->availableGeometry().width() : 640) - 2 * (2 * frame + 1) - 2;
    QStringList lines = folderLines(folder, QFontMetrics(QToolTip::font()), room);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>"))
        + QStringLiteral("</p>");
}

FolderLabel::FolderLabel(QWidget* parent) : QLabel(parent) { }

bool FolderLabel::event(QEvent* event)
{
    // The whole folder in lines that keep it on the screen the tooltip is shown on.
    if (event->type() == QEvent::ToolTip && isShortened()) {
        const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
        const QScreen* where = QGuiApplication::screenAt(at);
        QToolTip::showText(at, folderToolTip(folder_, where ? where : screen()), this);
        return true;
    }
    return QLabel::event(event);
}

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
