#pragma once
// The classic dialog font, "MS Sans Serif". Windows has it. Elsewhere it comes
// from Debian's fonts-wine, a bitmap face of 13, 16 and 20 pixels with no bold
// cut; without that package, Liberation Sans stands in for it.
//
// At a scale of 2, 3, … device pixels to a pixel the face is its 13-pixel cut
// with every pixel a square of that many device pixels (decor/pixel_face.h),
// and the texts of labels, buttons and tabs are drawn at 1 and scaled by whole
// pixels, so that each stands exactly where it stands at 1. At a scale
// between (1.25, 1.5, …) no cut fits: Liberation Sans draws the text at the
// scaled size.

#include <QFont>
#include <QProxyStyle>
#include <QString>

#include <functional>

class QLabel;

namespace kestrune::decor {

// Loads the bitmap face from fontFile for windows drawn at scale (device
// pixels to a pixel; on Windows: nothing to load). Returns whether the windows
// draw with it: fontFile held it and the scale is a whole number. An empty,
// missing or other fontFile, or a scale between whole numbers, changes nothing.
bool loadClassicFace(const QString& fontFile, qreal scale = 1);

// Whether "MS Sans Serif" is the bitmap face that loadClassicFace() loaded.
bool classicFaceLoaded();

// The application's font for the classic face: at a scale above 1, drawn as
// its squares, without smoothing or hinting. Otherwise font as it is.
QFont classicTextFont(QFont font);

// The font for a caption: the bitmap face draws every size in its 13-pixel
// cut and has no italic, so a larger or italic caption gets Liberation Sans
// (bold, at its size) instead. Without the bitmap face, font as it is.
QFont captionFont(QFont font);

// The classic system's bold where the face has none: the regular cut drawn
// twice, one pixel apart. Item texts in the classic face are drawn at 1 and
// scaled (drawClassicText). Every other drawing is the base style's.
class ClassicStyle : public QProxyStyle {
public:
    explicit ClassicStyle(QStyle* base) : QProxyStyle(base) { }
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawItemPixmap(QPainter* painter, const QRect& rect, int alignment, const QPixmap& pixmap) const override;
};

// Whether text in font would be drawn as the classic face's fake bold.
bool drawsDoubled(const QFont& font);

// painter.drawText(rect, flags, text), but text in the classic face on a
// device of 2, 3, … device pixels to a pixel is drawn at 1 and scaled by
// whole pixels: the same pixels as at 1, each a square.
void drawClassicText(QPainter& painter, const QRect& rect, int flags, const QString& text);

// Paints label's text as a QLabel paints a plain text: through the style's
// drawItemText, in the classic face with its doubled bold and its whole
// pixels. Qt lays out the text of a label that takes the focus as a rich-text
// document and draws it past the style: such a label paints with this from its
// paintEvent instead.
void drawLabelText(QLabel& label);

// Runs draw on painter; where painter's text is the classic face on a device
// of 2, 3, … device pixels to a pixel, on an image at 1 instead, which is then
// drawn over area scaled by whole pixels. draw paints within area (in
// painter's coordinates). Used by drawClassicText and ClassicStyle.
void paintClassicText(QPainter& painter, const QRect& area, const std::function<void(QPainter&)>& draw);

} // namespace kestrune::decor
