#include "decor/classic_face.h"

#include "decor/drawing.h"
#include "decor/pixel_face.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>

#include <cmath>

namespace kestrune::decor {

namespace {

bool loaded = false;
bool squares = false; // the face is the cut's pixels as squares (a scale of 2 or more)
const QString kFamily = QStringLiteral("MS Sans Serif");
// Qt takes the face's first cut only and draws every size in it.
constexpr double kCutPixels = 13;
// The windows' text, 8.25 points at 96 dots to the inch: one pixel of the cut
// is one pixel at this size.
constexpr int kTextPixels = 11;

bool loadSquares(const QString& fontFile)
{
    QFile file(fontFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QRawFont cut(file.readAll(), kTextPixels);
    if (!cut.isValid() || cut.familyName() != kFamily)
        return false;
    bool any = false;
    for (bool bold : {false, true}) {
        const QByteArray face = pixelOutlineFace(cut, kTextPixels, bold);
        any = (!face.isEmpty() && QFontDatabase::addApplicationFontFromData(face) >= 0) || any;
    }
    return any;
}

} // namespace

bool loadClassicFace(const QString& fontFile, qreal scale)
{
#ifdef Q_OS_WIN
    Q_UNUSED(fontFile);
    Q_UNUSED(scale);
    return false; // the system's own
#else
    const int whole = wholeNumber(scale);
    if (fontFile.isEmpty() || whole == 0)
        return false;
    bool face = false;
    if (whole == 1) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        face = id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kFamily);
    } else {
        face = loadSquares(fontFile);
        squares = squares || face;
    }
    loaded = loaded || face;
    return face;
#endif
}

bool classicFaceLoaded() { return loaded; }

QFont classicTextFont(QFont font)
{
    if (squares) {
        // Each square fills its device pixels exactly: nothing to smooth or hint.
        font.setStyleStrategy(QFont::NoAntialias);
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    return font;
}

QFont captionFont(QFont font)
{
    if (!loaded)
        return font;
    const double pixels = font.pointSizeF() > 0 ? font.pointSizeF() * 96 / 72 : font.pixelSize();
    if (font.italic() || pixels > kCutPixels + 0.5) {
        // Narrowed as the stand-in is for all text, so it wraps where it did.
        font.setFamily(QStringLiteral("Liberation Sans"));
        font.setStretch(90);
        font.setStyleStrategy(QFont::PreferDefault);
        font.setHintingPreference(QFont::PreferDefaultHinting);
    }
    return font;
}

bool drawsDoubled(const QFont& font) { return loaded && font.bold() && QFontInfo(font).family() == kFamily; }

void paintClassicText(QPainter& painter, const QRect& area, const std::function<void(QPainter&)>& draw)
{
    if (squares && QFontInfo(painter.font()).family() == kFamily)
        paintAtOne(painter, area, draw);
    else
        draw(painter);
}

namespace {

// Where text drawn in rect with flags may reach: its bounds, a pixel more for
// the bold's second drawing and the etched shadow of disabled text.
QRect textArea(const QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    const QRect bounds = painter.fontMetrics().boundingRect(rect, flags, text);
    return (rect | bounds).adjusted(-2, -2, 3, 3);
}

} // namespace

void drawClassicText(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    paintClassicText(painter, textArea(painter, rect, flags, text),
                     [&](QPainter& p) { p.drawText(rect, flags, text); });
}

void drawLabelText(QLabel& label)
{
    QPainter painter(&label);
    const int margin = label.margin();
    const QRect area = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    int flags = static_cast<int>(QStyle::visualAlignment(label.layoutDirection(), label.alignment()));
    if (label.wordWrap())
        flags |= Qt::TextWordWrap;
    flags |= label.layoutDirection() == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    label.style()->drawItemText(&painter, area, flags, label.palette(), label.isEnabled(), label.text(),
                                label.foregroundRole());
}

void ClassicStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                                const QString& text, QPalette::ColorRole textRole) const
{
    paintClassicText(*painter, textArea(*painter, rect, flags, text), [&](QPainter& p) {
        QProxyStyle::drawItemText(&p, rect, flags, palette, enabled, text, textRole);
        if (drawsDoubled(p.font()))
            QProxyStyle::drawItemText(&p, rect.translated(1, 0), flags, palette, enabled, text, textRole);
    });
}

void ClassicStyle::drawItemPixmap(QPainter* painter, const QRect& rect, int alignment, const QPixmap& pixmap) const
{
    // The pictures are pixels: scaled by whole pixels where the scale allows.
    const bool wasSmooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, wholeScale(*painter) == 0);
    QProxyStyle::drawItemPixmap(painter, rect, alignment, pixmap);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
}

} // namespace kestrune::decor
