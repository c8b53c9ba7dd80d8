// Build-time painter of the program's pictures.
//
//   kestrune_artgen stone OUT.png
//       the 128 × 128 stone-wall tile in 256 shades of a cool grey, seamless
//   kestrune_artgen picture IN.svg WIDTH HEIGHT OUT.png
//       an SVG drawing rendered at exactly WIDTH × HEIGHT, 256 colours at most
//   kestrune_artgen icon IN.svg SIZE OUT.png vga|smooth
//       the icon at SIZE × SIZE: "vga" in the 16 classic colours with a crisp
//       outline (from the drawing's "body"), "smooth" in full colour
//   kestrune_artgen ico OUT.ico IN.png...
//       a Windows icon file holding the PNG pictures as they are, one entry
//       each (the form Windows Vista and later read)
//
// Everything is deterministic: the same sources give the same bytes.

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr QRgb kGround = 0xffc0c0c0; // the windows' light grey

// ---------------------------------------------------------------- stone

constexpr int kTile = 128;

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

double unit(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    return (hash(x, y, seed) & 0xffffff) / double(0x1000000);
}

// Value noise on a lattice of period cells across the tile, so it wraps.
double periodicNoise(double x, double y, int period, std::uint32_t seed)
{
    const double fx = x * period / kTile, fy = y * period / kTile;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int cx, int cy) {
        return unit(unsigned((cx % period + period) % period), unsigned((cy % period + period) % period), seed);
    };
    const double a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double fractal(double x, double y, int basePeriod, int octaves, std::uint32_t seed)
{
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * periodicNoise(x, y, basePeriod << o, seed + o);
        total += weight;
        weight *= 0.5;
    }
    return sum / total;
}

double wrapDelta(double d)
{
    d = std::fmod(d, kTile);
    if (d > kTile / 2)
        d -= kTile;
    if (d < -kTile / 2)
        d += kTile;
    return d;
}

struct Stone {
    double x, y;
    double shade;
};

// Stones laid in courses of 32 pixels; each course staggered against the last.
std::vector<Stone> layStones()
{
    std::vector<Stone> stones;
    constexpr int courses = 4;
    constexpr std::array<int, courses> perCourse{3, 2, 3, 2};
    for (int r = 0; r < courses; ++r) {
        const double y = r * kTile / courses + 3.0; // no bed joint along the edge
        const double shift = unit(r, 7, 11) * kTile / perCourse[r];
        for (int k = 0; k < perCourse[r]; ++k) {
            const double x = shift + (k + 0.5) * kTile / perCourse[r] + (unit(r, k, 3) - 0.5) * 12;
            const double jy = (unit(r, k, 5) - 0.5) * 5;
            stones.push_back({std::fmod(x, kTile), y + jy, 0.78 + 0.30 * unit(r, k, 9)});
        }
    }
    return stones;
}

QImage stoneTile()
{
    const std::vector<Stone> stones = layStones();
    constexpr double squash = 1.9; // flatter bed joints than head joints
    constexpr double mortar = 1.3; // half the joint's width
    constexpr double bevel = 3.5;  // how far the rounded edge reaches in
    std::vector<double> height(kTile * kTile), albedo(kTile * kTile);

    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
            // Warp the lookup so the joints wander like real ones.
            const double wx = x + (fractal(x, y, 4, 3, 21) - 0.5) * 12;
            const double wy = y + (fractal(x, y, 4, 3, 22) - 0.5) * 8;
            double f1 = 1e9, f2 = 1e9;
            int best = 0;
            for (int s = 0; s < int(stones.size()); ++s) {
                const double dx = wrapDelta(wx - stones[s].x);
                const double dy = wrapDelta(wy - stones[s].y) * squash;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < f1) {
                    f2 = f1;
                    f1 = d;
                    best = s;
                } else if (d < f2) {
                    f2 = d;
                }
            }
            const double edge = (f2 - f1) / 2; // about the distance to the joint
            const int i = y * kTile + x;
            const double coarse = fractal(x, y, 8, 2, 40 + best);
            const double grain = fractal(x, y, 32, 3, 50 + best);
            const double jag = (fractal(x, y, 16, 2, 30) - 0.5) * 1.6; // chipped edges
            if (edge < mortar + jag * 0.5) {
                height[i] = 0.10 * grain;
                albedo[i] = 0.40 + 0.20 * grain;
            } else {
                const double t = std::min(1.0, (edge - mortar - jag * 0.5) / bevel);
                const double round = std::sqrt(t * (2 - t));
                height[i] = 0.30 + 0.70 * round + 0.55 * (coarse - 0.5) + 0.30 * (grain - 0.5);
                const double pit = grain < 0.30 ? 0.75 : 1.0;
                albedo[i] = stones[best].shade * (0.84 + 0.18 * coarse + 0.14 * grain) * pit;
            }
        }
    }

    // Light from the upper left, on the relief's slopes.
    auto h = [&](int x, int y) { return height[((y + kTile) % kTile) * kTile + (x + kTile) % kTile]; };
    QImage image(kTile, kTile, QImage::Format_Indexed8);
    QList<QRgb> greys; // a cool grey, a touch of blue in the darks
    for (int g = 0; g < 256; ++g)
        greys << qRgb(g * 97 / 100, g * 99 / 100, std::min(255, g + 3));
    image.setColorTable(greys);
    const double lx = -0.55, ly = -0.65, lz = 0.52;
    for (int y = 0; y < kTile; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < kTile; ++x) {
            const double nx = -(h(x + 1, y) - h(x - 1, y)) * 2.0;
            const double ny = -(h(x, y + 1) - h(x, y - 1)) * 2.0;
            const double nl = std::sqrt(nx * nx + ny * ny + 1);
            const double lambert = std::max(0.0, (nx * lx + ny * ly + lz) / nl);
            const double light = 0.30 + 1.05 * lambert;
            const double v = albedo[y * kTile + x] * light * 150;
            line[x] = uchar(std::clamp(int(std::lround(v)), 0, 255));
        }
    }
    return image;
}

// ---------------------------------------------------------------- colours

double distance2(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db; // rough eye weights
}

using Weighted = std::vector<std::pair<QRgb, int>>; // colour, pixel count

int channel(QRgb c, int ch) { return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c); }

struct Box {
    Weighted colours;
    std::array<double, 3> mean{};
    std::array<double, 3> spread{}; // pixel-weighted squared deviation per channel
    double error = 0;

    void measure()
    {
        double n = 0;
        mean = {};
        spread = {};
        for (auto [c, count] : colours) {
            n += count;
            for (int ch = 0; ch < 3; ++ch)
                mean[ch] += channel(c, ch) * double(count);
        }
        for (double& m : mean)
            m /= n;
        for (auto [c, count] : colours)
            for (int ch = 0; ch < 3; ++ch)
                spread[ch] += count * (channel(c, ch) - mean[ch]) * (channel(c, ch) - mean[ch]);
        error = spread[0] + spread[1] + spread[2];
    }
    QRgb colour() const
    {
        return qRgb(int(std::lround(mean[0])), int(std::lround(mean[1])), int(std::lround(mean[2])));
    }
};

// Splits, again and again, the box of colours with the largest error across
// its widest channel at its mean, then lets every colour settle on its
// nearest palette entry a few times over (k-means).
QList<QRgb> quantize(const Weighted& colours, int wanted)
{
    std::vector<Box> boxes{Box{colours}};
    boxes[0].measure();
    while (int(boxes.size()) < wanted) {
        auto worst = std::max_element(boxes.begin(), boxes.end(),
                                      [](const Box& a, const Box& b) { return a.error < b.error; });
        if (worst->error <= 0)
            break;
        const int ch = int(std::max_element(worst->spread.begin(), worst->spread.end()) - worst->spread.begin());
        const double cut = worst->mean[ch];
        Box upper;
        Weighted lower;
        for (auto entry : worst->colours)
            (channel(entry.first, ch) > cut ? upper.colours : lower).push_back(entry);
        worst->colours = std::move(lower);
        worst->measure();
        upper.measure();
        boxes.push_back(std::move(upper));
    }
    QList<QRgb> palette;
    for (const Box& b : boxes)
        palette << b.colour();

    for (int round = 0; round < 8; ++round) {
        std::vector<std::array<double, 4>> sums(palette.size());
        for (auto [c, count] : colours) {
            int best = 0;
            for (int i = 1; i < palette.size(); ++i)
                if (distance2(c, palette[i]) < distance2(c, palette[best]))
                    best = i;
            for (int ch = 0; ch < 3; ++ch)
                sums[best][ch] += channel(c, ch) * double(count);
            sums[best][3] += count;
        }
        for (int i = 0; i < palette.size(); ++i)
            if (sums[i][3] > 0)
                palette[i] = qRgb(int(std::lround(sums[i][0] / sums[i][3])), int(std::lround(sums[i][1] / sums[i][3])),
                                  int(std::lround(sums[i][2] / sums[i][3])));
    }
    return palette;
}

// An opaque picture in 256 colours at most; the ground colour kept exact.
QImage toIndexed(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[rgb.pixel(x, y) | 0xff000000];

    QList<QRgb> palette{kGround};
    Weighted others;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != kGround)
            others.emplace_back(it.key(), it.value());
    std::sort(others.begin(), others.end()); // hash order is not stable
    if (others.size() <= 255) {
        for (auto [c, n] : others)
            palette << c;
    } else {
        palette << quantize(others, 255);
    }

    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    QHash<QRgb, int> nearest;
    for (int y = 0; y < rgb.height(); ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y) | 0xff000000;
            auto it = nearest.find(c);
            if (it == nearest.end()) {
                int best = 0;
                for (int i = 1; i < palette.size(); ++i)
                    if (distance2(c, palette[i]) < distance2(c, palette[best]))
                        best = i;
                it = nearest.insert(c, best);
            }
            line[x] = uchar(*it);
        }
    }
    return out;
}

const QList<QRgb> kVga{
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};
constexpr int kClear = 16; // the clear entry after the sixteen colours

int nearestVga(QRgb c)
{
    if (qAlpha(c) < 128)
        return kClear;
    int best = 0;
    for (int i = 1; i < kVga.size(); ++i)
        if (distance2(c, kVga[i]) < distance2(c, kVga[best]))
            best = i;
    return best;
}

// The icon in the sixteen classic colours, pixel by pixel: the drawing's
// "body" painted eight times larger, each pixel taking the colour most of its
// 64 samples have, then a one-pixel black outline laid around it.
QImage vgaIcon(QSvgRenderer& renderer, int size)
{
    constexpr int k = 8;
    QImage big(size * k, size * k, QImage::Format_ARGB32_Premultiplied);
    big.fill(0);
    {
        QPainter painter(&big);
        const double scale = double(size * k) / renderer.viewBoxF().width();
        const QRectF b = renderer.boundsOnElement(QStringLiteral("body"));
        renderer.render(&painter, QStringLiteral("body"),
                        QRectF(b.x() * scale, b.y() * scale, b.width() * scale, b.height() * scale));
    }
    const QImage samples = big.convertToFormat(QImage::Format_ARGB32);

    std::vector<int> index(size * size, kClear);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::array<int, 17> votes{};
            for (int sy = 0; sy < k; ++sy)
                for (int sx = 0; sx < k; ++sx)
                    ++votes[nearestVga(samples.pixel(x * k + sx, y * k + sy))];
            index[y * size + x] = int(std::max_element(votes.begin(), votes.end()) - votes.begin());
        }
    }
    auto filled = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size && index[y * size + x] != kClear;
    };
    std::vector<int> outlined = index;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (!filled(x, y) && (filled(x - 1, y) || filled(x + 1, y) || filled(x, y - 1) || filled(x, y + 1)
                                  || filled(x - 1, y - 1) || filled(x + 1, y - 1) || filled(x - 1, y + 1)
                                  || filled(x + 1, y + 1)))
                outlined[y * size + x] = 0;

    QList<QRgb> table = kVga;
    table << qRgba(0, 0, 0, 0);
    QImage out(size, size, QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out.scanLine(y)[x] = uchar(outlined[y * size + x]);
    return out;
}

QImage render(const QString& svg, int width, int height, bool opaque)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? kGround : 0);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
}

int fail(const QString& message)
{
    QTextStream(stderr) << "kestrune_artgen: " << message << '\n';
    return 1;
}

bool save(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    return !image.isNull() && file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// An ICO file whose entries are PNG files: a 6-byte header, a 16-byte entry
// for each picture, then the pictures' bytes.
bool saveIco(const QStringList& pngs, const QString& path, QString* problem)
{
    QByteArray header, data;
    auto u16 = [](QByteArray& out, int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](QByteArray& out, qint64 v) {
        u16(out, int(v & 0xffff));
        u16(out, int((v >> 16) & 0xffff));
    };
    u16(header, 0);
    u16(header, 1); // an icon, not a cursor
    u16(header, int(pngs.size()));
    qint64 offset = 6 + 16 * pngs.size();
    for (const QString& png : pngs) {
        QFile in(png);
        if (!in.open(QIODevice::ReadOnly)) {
            *problem = QStringLiteral("cannot read %1").arg(png);
            return false;
        }
        const QByteArray bytes = in.readAll();
        const QImage image = QImage::fromData(bytes, "PNG");
        if (image.isNull() || image.width() > 256 || image.height() > 256) {
            *problem = QStringLiteral("%1 is not a PNG picture of at most 256 pixels").arg(png);
            return false;
        }
        header.append(char(image.width() & 0xff)).append(char(image.height() & 0xff)); // 0 means 256
        header.append(char(0)).append(char(0)); // no palette, reserved
        u16(header, 1); // colour planes
        u16(header, 32); // bits per pixel
        u32(header, bytes.size());
        u32(header, offset);
        offset += bytes.size();
        data += bytes;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(header + data) != header.size() + data.size() || !out.commit()) {
        *problem = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString what = args.value(0);

    if (what == QLatin1String("stone") && args.size() == 2) {
        if (!save(stoneTile(), args[1]))
            return fail(QStringLiteral("cannot write %1").arg(args[1]));
        return 0;
    }
    if (what == QLatin1String("picture") && args.size() == 5 && args[2].toInt() > 0 && args[3].toInt() > 0) {
        const QImage image = render(args[1], args[2].toInt(), args[3].toInt(), true);
        if (image.isNull())
            return fail(QStringLiteral("%1 is not a drawing I can read").arg(args[1]));
        if (!save(toIndexed(image), args[4]))
            return fail(QStringLiteral("cannot write %1").arg(args[4]));
        return 0;
    }
    const bool vga = args.value(4) == QLatin1String("vga");
    if (what == QLatin1String("icon") && args.size() == 5 && (vga || args[4] == QLatin1String("smooth"))) {
        const int size = args[2].toInt();
        QSvgRenderer renderer(args[1]);
        if (!renderer.isValid() || size <= 0)
            return fail(QStringLiteral("%1 is not a drawing I can read").arg(args[1]));
        if (vga && !renderer.elementExists(QStringLiteral("body")))
            return fail(QStringLiteral("%1 has no element \"body\"").arg(args[1]));
        const QImage image = vga
                                 ? vgaIcon(renderer, size)
                                 : render(args[1], size, size, false).convertToFormat(QImage::Format_ARGB32);
        if (!save(image, args[3]))
            return fail(QStringLiteral("cannot write %1").arg(args[3]));
        return 0;
    }
    if (what == QLatin1String("ico") && args.size() >= 3) {
        QString problem;
        if (!saveIco(args.mid(2), args[1], &problem))
            return fail(problem);
        return 0;
    }
    return fail(
        QStringLiteral("usage: stone OUT | picture SVG W H OUT | icon SVG SIZE OUT vga|smooth | ico OUT PNG..."));
}
