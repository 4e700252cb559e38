#include "support/colours.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

} // namespace

double contrast(QRgb a, QRgb b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colours are counted in a table of their own with plain pointers: the
// suites count whole grabs of a page many times while they wait for it to
// be drawn, and they are built without optimisation, where a QHash made
// this the most of a suite's time.
std::pair<QRgb, QRgb> backgroundAndMark(const QImage &grabbed, const QRect &area, int least)
{
    const QImage picture = grabbed.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return {};
    // Twice as many places as pixels: never full, and short to search.
    const size_t places = std::bit_ceil(size_t(inside.width()) * size_t(inside.height()) * 2);
    const int shift = 64 - std::countr_zero(places);
    std::vector<QRgb> colourAt(places); // 0: free; every colour counted is opaque
    std::vector<int> countAt(places);
    QRgb *colours = colourAt.data();
    int *counts = countAt.data();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb colour = line[x] | 0xff000000;
            size_t place = size_t((quint64(colour) * 0x9E3779B97F4A7C15ull) >> shift);
            while (colours[place] != 0 && colours[place] != colour)
                place = (place + 1) & (places - 1);
            colours[place] = colour;
            ++counts[place];
        }
    }
    size_t commonest = 0;
    for (size_t place = 0; place < places; ++place)
        if (counts[place] > counts[commonest])
            commonest = place;
    const QRgb background = colours[commonest];
    QRgb mark = background;
    for (size_t place = 0; place < places; ++place)
        if (counts[place] >= least && contrast(colours[place], background) > contrast(mark, background))
            mark = colours[place];
    return {background, mark};
}
