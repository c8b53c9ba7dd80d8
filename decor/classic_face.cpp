#include "decor/classic_face.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>

namespace Decor {

namespace {

bool loaded = false;
const QString kFamily = QStringLiteral("MS Sans Serif");
// Qt takes the face's first cut only and draws every size in it.
constexpr double kCutPixels = 13;

} // namespace

bool loadClassicFace(const QString& fontFile)
{
#ifdef Q_OS_WIN
    Q_UNUSED(fontFile);
    return false; // the system's own
#else
    const int id = fontFile.isEmpty() ? -1 : QFontDatabase::addApplicationFont(fontFile);
    const bool face = id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kFamily);
    loaded = loaded || face;
    return face;
#endif
}

bool classicFaceLoaded() { return loaded; }

QFont captionFont(QFont font)
{
    if (!loaded)
        return font;
    const double pixels = font.pointSizeF() > 0 ? font.pointSizeF() * 96 / 72 : font.pixelSize();
    if (font.italic() || pixels > kCutPixels + 0.5) {
        // Narrowed as the stand-in is for all text, so it wraps where it did.
        font.setFamily(QStringLiteral("Liberation Sans"));
        font.setStretch(90);
    }
    return font;
}

bool drawsDoubled(const QFont& font) { return loaded && font.bold() && QFontInfo(font).family() == kFamily; }

void ClassicStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                                const QString& text, QPalette::ColorRole textRole) const
{
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    if (drawsDoubled(painter->font()))
        QProxyStyle::drawItemText(painter, rect.translated(1, 0), flags, palette, enabled, text, textRole);
}

} // namespace Decor
