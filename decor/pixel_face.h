#pragma once
// The bitmap face's one cut as an outline font: every pixel of every glyph a
// square of the outline, so that at 2, 3, … device pixels to a pixel each
// glyph is its bitmap scaled by whole pixels, with the cut's own advances and
// line metrics. Qt draws a bitmap face's glyphs at their own size whatever the
// scale; an outline face it scales.

#include <QByteArray>

class QRawFont;

namespace kestrune::decor {

// A TrueType font holding cut's glyphs (cut: the bitmap face opened at the
// size the windows ask for, emPixels) as squares, one pixel to a square at
// emPixels. Its family is cut's; bold gives the same glyphs as a bold style,
// so that Qt draws a bold request with them instead of thickening them. Empty
// if cut holds no glyph.
QByteArray pixelOutlineFace(const QRawFont& cut, int emPixels, bool bold);

} // namespace kestrune::decor
