/*
 * Turns a bitmap font into a TrueType font in memory. readGlyphs() paints each glyph on a white
 * image and collects its horizontal runs of dark pixels; pixelOutlineFace() makes each run a
 * rectangular contour, writes the tables into Bytes buffers and joins them behind a directory.
 * Glyph indexes stay the same throughout, because the character map and substitution tables copied
 * from the cut refer to them. The checksum of the whole font goes into head last, when everything
 * else is in place.
 */
#include "decor/pixel_face.h"

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRawFont>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::decor {

namespace {

// Font units to a pixel of the cut. Small enough that the cut's odd average
// width (Qt reads it from the bitmap face's own table) still fits a field.
constexpr int kUnits = 32;

struct Glyph {
    int advance = 0; // pixels
    // A run's top() is the lower edge of its pixel row, so a run at y = 0 stands on the baseline
    // and one at y = -1 hangs just below it.
    std::vector<QRect> runs; // one row of dark pixels each; y grows upwards, baseline at 0
};

// Big-endian bytes, as TrueType keeps them.
class Bytes {
public:
    void u8(int v) { data_.append(static_cast<char>(v & 0xff)); }
    // Keeps the low 16 bits only, so callers must pass values that fit the field.
    void u16(int v)
    {
        u8(v >> 8);
        u8(v);
    }
    // Masking gives the two's complement form: -1 is written as ff ff.
    void s16(int v) { u16(v & 0xffff); }
    void u32(std::uint32_t v)
    {
        u16(static_cast<int>(v >> 16));
        u16(static_cast<int>(v & 0xffff));
    }
    void tag(const char* t) { data_.append(t, 4); }
    void bytes(const QByteArray& b) { data_.append(b); }
    void zeros(int n) { data_.append(n, '\0'); }
    void padTo4()
    {
        while (data_.size() % 4)
            u8(0);
    }
    int size() const { return static_cast<int>(data_.size()); }
    const QByteArray& data() const { return data_; }
    QByteArray& data() { return data_; }

private:
    QByteArray data_;
};

// Sums the table as big-endian 32-bit words, wrapping on overflow. Bytes missing from the last
// word count as zero, so a table gives the same sum before and after padding: 01 02 03 adds
// 0x01020300.
std::uint32_t checksum(const QByteArray& table)
{
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (qsizetype k = 0; k < 4; ++k)
            word = word << 8 | (i + k < table.size() ? static_cast<std::uint8_t>(table[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// Expects n of at least 1: for 12 the loop passes 2, 4 and 8 and stops at 16, giving 3.
int floorLog2(int n)
{
    int log = 0;
    while ((2 << log) <= n)
        ++log;
    return log;
}

// Reads a big-endian 16-bit value. A table that is absent or too short gives 0, which for the
// glyph count means no glyphs and so an empty font.
int u16At(const QByteArray& table, int offset)
{
    if (offset + 2 > table.size())
        return 0;
    return static_cast<std::uint8_t>(table[offset]) << 8 | static_cast<std::uint8_t>(table[offset + 1]);
}

// Each glyph of the cut, by its index, drawn as the windows draw it and read
// back pixel by pixel.
std::vector<Glyph> readGlyphs(const QRawFont& cut)
{
    std::vector<Glyph> glyphs;
    // The glyph count stands at byte 4 of maxp, after the version.
    const int count = u16At(cut.fontTable("maxp"), 4);
    // The four extra rows above and below leave room for glyphs that reach past the stated ascent
    // or descent.
    const int above = static_cast<int>(std::ceil(cut.ascent())) + 4;
    const int below = static_cast<int>(std::ceil(cut.descent())) + 4;
    for (int index = 0; index < count; ++index) {
        const QList<quint32> indexes {static_cast<quint32>(index)};
        const QList<QPointF> advances = cut.advancesForGlyphIndexes(indexes);
        Glyph glyph;
        glyph.advance = advances.isEmpty() ? 0 : static_cast<int>(std::lround(advances.first().x()));
        // Room for a glyph that reaches out of its advance on either side.
        const int margin = std::max(8, glyph.advance);
        // An advance of 5 gets the least margin of 8 and an image 21 wide; an advance of 10 gets
        // 10 on each side, 30 in all.
        QImage image(glyph.advance + 2 * margin, above + below, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter painter(&image);
            painter.setPen(Qt::black);
            QGlyphRun run;
            run.setRawFont(cut);
            run.setGlyphIndexes(indexes);
            run.setPositions({QPointF(0, 0)});
            // Puts the glyph's origin at column margin, with the baseline between rows above - 1
            // and above; the run coordinates below undo this shift.
            painter.drawGlyphRun(QPointF(margin, above), run);
        }
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // The body moves x itself: by one over a light pixel, by a whole run over dark ones.
            // Dark pixels at 3, 4, 5 and 9 give two runs, of widths 3 and 1.
            for (int x = 0; x < image.width();) {
                if (qGray(row[x]) >= 128) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < image.width() && qGray(row[x]) < 128)
                    ++x;
                // Turns image rows, which count downwards, into font rows: with above = 20, row 19
                // becomes y = 0 and row 20 becomes y = -1.
                glyph.runs.emplace_back(QPoint(start - margin, above - y - 1), QSize(x - start, 1));
            }
        }
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

} // namespace

QByteArray pixelOutlineFace(const QRawFont& cut, int emPixels, bool bold)
{
    if (!cut.isValid() || emPixels <= 0)
        return {};
    const std::vector<Glyph> glyphs = readGlyphs(cut);
    if (glyphs.empty())
        return {};
    // One pixel is kUnits font units, so an em of 16 pixels is 512 units and each square falls on
    // whole pixels at that size.
    const int unitsPerEm = emPixels * kUnits;
    const auto units = [](double pixels) { return static_cast<int>(std::lround(pixels * kUnits)); };
    const int ascent = units(cut.ascent());
    const int descent = units(cut.descent());

    // glyf and loca: the cut's glyphs by their own indexes, so that its
    // character map and its ligatures ("..." and the like) serve as they are.
    Bytes glyf;
    std::vector<int> loca; // where each glyph starts, and where the last ends
    std::vector<std::pair<int, int>> metrics; // advance, left side bearing
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0, maxPoints = 0, maxContours = 0;
    int minLeft = 0, minRight = 0, maxExtent = 0;
    bool anyOutline = false;
    for (const Glyph& g : glyphs) {
        const int advance = g.advance * kUnits;
        // Recorded before the empty-glyph check: a glyph without runs gets the same offset as the
        // next one, which is how loca marks a glyph with no outline. It still needs its metrics
        // entry.
        loca.push_back(glyf.size());
        if (g.runs.empty()) {
            metrics.emplace_back(advance, 0);
            continue;
        }
        QRect box;
        for (const QRect& r : g.runs)
            box |= r;
        // QRect's right() and bottom() name the last pixel inside, hence the + 1: a run at 2 of
        // width 3 spans 64 to 160 units. With y upwards, the rectangle's top() is the glyph's
        // lower edge.
        const int left = box.left() * kUnits, right = (box.right() + 1) * kUnits;
        const int bottom = box.top() * kUnits, top = (box.bottom() + 1) * kUnits;
        // The first outline sets the extremes; starting from the zeros above would give a wrong
        // minimum when every glyph begins right of 0.
        if (!anyOutline) {
            xMin = left, yMin = bottom, xMax = right, yMax = top;
            minLeft = left, minRight = advance - right, maxExtent = right;
            anyOutline = true;
        }
        xMin = std::min(xMin, left), yMin = std::min(yMin, bottom);
        xMax = std::max(xMax, right), yMax = std::max(yMax, top);
        minLeft = std::min(minLeft, left), minRight = std::min(minRight, advance - right);
        maxExtent = std::max(maxExtent, right);
        const int contours = static_cast<int>(g.runs.size());
        maxContours = std::max(maxContours, contours);
        maxPoints = std::max(maxPoints, 4 * contours);

        // A contour count of zero or more marks a simple glyph, and its bounding box follows.
        glyf.s16(contours);
        glyf.s16(left), glyf.s16(bottom), glyf.s16(right), glyf.s16(top);
        // Each contour is given by the index of its last point: 3, 7, 11 and so on.
        for (int i = 0; i < contours; ++i)
            glyf.u16(4 * i + 3);
        glyf.u16(0); // no instructions
        for (int i = 0; i < 4 * contours; ++i)
            glyf.u8(0x01); // on the curve, both coordinates as 16-bit steps
        // Each run a square-cornered box, clockwise: bottom left, top left,
        // top right, bottom right.
        std::vector<QPoint> points;
        for (const QRect& r : g.runs) {
            const int x0 = r.left() * kUnits, x1 = (r.right() + 1) * kUnits;
            const int y0 = r.top() * kUnits, y1 = (r.top() + 1) * kUnits;
            points.insert(points.end(), {QPoint(x0, y0), QPoint(x0, y1), QPoint(x1, y1), QPoint(x1, y0)});
        }
        // Coordinates are stored as steps from the previous point, carried on from one contour to
        // the next, all x before all y. A single run three pixels wide at the origin gives x steps
        // 0, 0, 96, 0 and y steps 0, 32, 0, -32.
        QPoint last(0, 0);
        for (const QPoint& p : points)
            glyf.s16(p.x() - last.x()), last.setX(p.x());
        for (const QPoint& p : points)
            glyf.s16(p.y() - last.y()), last.setY(p.y());
        // Keeps the next glyph's offset a multiple of four; the padding falls inside this glyph's
        // span in loca.
        glyf.padTo4();
        metrics.emplace_back(advance, left);
    }
    // The extra entry closes the last glyph, since a glyph's length is the difference between two
    // neighbouring offsets.
    loca.push_back(glyf.size());
    const int numGlyphs = static_cast<int>(glyphs.size());

    Bytes locaTable;
    for (int offset : loca)
        locaTable.u32(static_cast<std::uint32_t>(offset));

    // Every glyph gets a full pair of advance and bearing, so hhea below states numGlyphs as the
    // number of pairs.
    Bytes hmtx;
    for (const auto& [advance, lsb] : metrics)
        hmtx.u16(advance), hmtx.s16(lsb);

    Bytes cmap;
    cmap.bytes(cut.fontTable("cmap"));
    Bytes gsub, gdef;
    gsub.bytes(cut.fontTable("GSUB"));
    gdef.bytes(cut.fontTable("GDEF"));
    // Without a character map no text could find its glyphs, so no font is made; GSUB and GDEF may
    // be empty and are then left out of the directory.
    if (cmap.size() == 0)
        return {};

    Bytes head;
    // The third word is the checksum adjustment, at byte 8. It must stay zero until all sums have
    // been taken and is filled in at the end.
    head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5f0f3cf5);
    head.u16(0x000b); // baseline and left side bearing at 0, whole-number sizes
    head.u16(unitsPerEm);
    head.zeros(16); // created, modified
    head.s16(xMin), head.s16(yMin), head.s16(xMax), head.s16(yMax);
    // The bold flag here, the weight and selection bits in OS/2 and the style name must agree, or
    // the face may be matched as the wrong style.
    head.u16(bold ? 1 : 0);
    // The third value, 1, declares the 32-bit offsets that locaTable holds; the two must change
    // together.
    head.u16(8), head.s16(2), head.s16(1), head.s16(0);

    Bytes hhea;
    // Descent is negative here because y grows upwards; the last pair of ascent and descent in
    // OS/2 takes it as positive.
    hhea.u32(0x00010000), hhea.s16(ascent), hhea.s16(-descent), hhea.s16(units(cut.leading()));
    // Qt takes the widest advance from here; the cut's own figure is kept.
    hhea.u16(units(cut.maxCharWidth()));
    hhea.s16(minLeft), hhea.s16(minRight), hhea.s16(maxExtent);
    hhea.s16(1), hhea.s16(0), hhea.s16(0);
    hhea.zeros(8);
    hhea.s16(0), hhea.u16(numGlyphs);

    Bytes maxp;
    maxp.u32(0x00010000), maxp.u16(numGlyphs), maxp.u16(maxPoints), maxp.u16(maxContours);
    maxp.u16(0), maxp.u16(0), maxp.u16(2);
    maxp.zeros(18);

    Bytes os2;
    os2.u16(4);
    // The field is a signed 16-bit number, so the width is held within its range.
    os2.s16(std::clamp(units(cut.averageCharWidth()), 0, 32767));
    os2.u16(bold ? 700 : 400), os2.u16(5), os2.u16(0);
    for (int i = 0; i < 10; ++i)
        os2.s16(0); // sub- and superscripts, strike-out
    os2.s16(0); // family class
    os2.zeros(10); // PANOSE
    os2.u32(0x3), os2.u32(0), os2.u32(0), os2.u32(0); // Basic Latin, Latin-1
    os2.tag("KSTR");
    os2.u16(bold ? 0x20 : 0x40);
    os2.u16(0x20), os2.u16(0xffff);
    os2.s16(ascent), os2.s16(-descent), os2.s16(units(cut.leading()));
    os2.u16(ascent), os2.u16(descent);
    os2.u32(0x1), os2.u32(0); // code page 1252
    os2.s16(units(cut.xHeight())), os2.s16(units(cut.capHeight()));
    os2.u16(0), os2.u16(0x20), os2.u16(1);

    Bytes post;
    // Version 3 of this table carries no glyph names.
    post.u32(0x00030000), post.u32(0);
    // The sign turns because Qt measures the underline downwards from the baseline and the font
    // upwards.
    post.s16(-units(cut.underlinePosition())), post.s16(units(cut.lineThickness()));
    post.zeros(20);

    Bytes name;
    const QString family = cut.familyName();
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    // A PostScript name may not contain spaces.
    const QString postScript = QString(family).remove(QLatin1Char(' ')) + QLatin1Char('-') + style;
    const std::vector<std::pair<int, QString>> names {
        {1, family}, {2, style}, {4, family + QLatin1Char(' ') + style}, {6, postScript}};
    // The third value is where the strings begin: 6 bytes of header and four records of 12 make
    // 54.
    name.u16(0), name.u16(static_cast<int>(names.size())), name.u16(6 + 12 * static_cast<int>(names.size()));
    Bytes strings;
    for (const auto& [id, text] : names) {
        // Windows platform, Unicode, US English: the strings are therefore UTF-16, big-endian.
        name.u16(3), name.u16(1), name.u16(0x409), name.u16(id);
        // The length is in bytes, two to each UTF-16 unit, and the offset is taken before this
        // text is appended.
        name.u16(2 * static_cast<int>(text.size())), name.u16(strings.size());
        for (QChar ch : text)
            strings.u16(ch.unicode());
    }
    name.bytes(strings.data());

    // In the order of their tags, as the table directory wants them.
    std::vector<std::pair<const char*, const Bytes*>> tables;
    for (const auto& [tag, table] : std::initializer_list<std::pair<const char*, const Bytes*>> {{"GDEF", &gdef},
                                                                                                 {"GSUB", &gsub},
                                                                                                 {"OS/2", &os2},
                                                                                                 {"cmap", &cmap},
                                                                                                 {"glyf", &glyf},
                                                                                                 {"head", &head},
                                                                                                 {"hhea", &hhea},
                                                                                                 {"hmtx", &hmtx},
                                                                                                 {"loca", &locaTable},
                                                                                                 {"maxp", &maxp},
                                                                                                 {"name", &name},
                                                                                                 {"post", &post}})
        if (table->size() > 0)
            tables.emplace_back(tag, table);
    const int count = static_cast<int>(tables.size());
    Bytes font;
    // These fields describe a binary search over the directory: 12 tables give 128, 3 and 192 -
    // 128 = 64.
    const int tableSearch = 16 << floorLog2(count);
    font.u32(0x00010000), font.u16(count), font.u16(tableSearch), font.u16(floorLog2(count));
    font.u16(count * 16 - tableSearch);
    // Table data starts after the 12-byte header and one 16-byte directory entry for each table.
    int offset = 12 + 16 * count;
    int headOffset = 0;
    for (const auto& [tag, table] : tables) {
        font.tag(tag);
        font.u32(checksum(table->data()));
        font.u32(static_cast<std::uint32_t>(offset));
        // The directory holds the length without padding, while the offset moves on by the padded
        // size: 54 bytes take up 56.
        font.u32(static_cast<std::uint32_t>(table->size()));
        if (std::string_view(tag) == "head")
            headOffset = offset;
        offset += (table->size() + 3) / 4 * 4;
    }
    // Must follow the same order and padding as the loop above, or the offsets in the directory
    // point to the wrong data.
    for (const auto& [tag, table] : tables) {
        font.bytes(table->data());
        font.padTo4();
    }
    // Chosen so that the sum over the finished font comes to 0xb1b0afba, as TrueType asks; the
    // subtraction may wrap.
    const std::uint32_t adjustment = 0xb1b0afbau - checksum(font.data());
    QByteArray& bytes = font.data();
    // Writes the adjustment over the zero word in head, highest byte first.
    for (int k = 0; k < 4; ++k)
        bytes[headOffset + 8 + k] = static_cast<char>(adjustment >> (24 - 8 * k) & 0xff);
    return bytes;
}

} // namespace kestrune::decor
