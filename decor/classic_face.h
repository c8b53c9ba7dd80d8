#pragma once
// The classic dialog font, "MS Sans Serif". Windows has it. Elsewhere it comes
// from Debian's fonts-wine, a bitmap face of 13, 16 and 20 pixels with no bold
// cut; without that package, Liberation Sans stands in for it.

#include <QFont>
#include <QProxyStyle>
#include <QString>

namespace Decor {

// Loads the bitmap face from fontFile (on Windows: nothing to load). Returns
// whether fontFile held it; an empty, missing or other fontFile changes nothing.
bool loadClassicFace(const QString& fontFile);

// Whether "MS Sans Serif" is the bitmap face that loadClassicFace() loaded.
bool classicFaceLoaded();

// The font for a caption: the bitmap face draws every size in its 13-pixel
// cut and has no italic, so a larger or italic caption gets Liberation Sans
// (bold, at its size) instead. Without the bitmap face, font as it is.
QFont captionFont(QFont font);

// The classic system's bold where the face has none: the regular cut drawn
// twice, one pixel apart. Every other drawing is the base style's.
class ClassicStyle : public QProxyStyle {
public:
    explicit ClassicStyle(QStyle* base) : QProxyStyle(base) { }
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// Whether text in font would be drawn as the classic face's fake bold.
bool drawsDoubled(const QFont& font);

} // namespace Decor
