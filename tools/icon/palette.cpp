// Colour tables for the icon's palette images (see palette.h).
#include "palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tgicon {
namespace {

using Colours = std::vector<Rgba>;

uint8_t Channel(const Rgba& p, int channel) {
    return channel == 0 ? p.r : channel == 1 ? p.g : p.b;
}

// The channel along which `box` spreads widest.
int WidestChannel(const Colours& box) {
    // A box must hold at least one pixel, since the extremes are dereferenced. Equal ranges keep
    // the earlier channel, so red goes before green and green before blue.
    int widest = 0, widestRange = -1;
    for (int channel = 0; channel < 3; ++channel) {
        const auto [low, high] =
            std::minmax_element(box.begin(), box.end(), [channel](const Rgba& a, const Rgba& b) {
                return Channel(a, channel) < Channel(b, channel);
            });
        const int range = Channel(*high, channel) - Channel(*low, channel);
        if (range > widestRange) widest = channel, widestRange = range;
    }
    return widestRange > 0 ? widest : -1;  // -1: one colour only
}

// A colour in CIE L*a*b* (D65), where distances follow how far apart colours
// look: in plain RGB a mid blue is nearer to teal than to dark blue.
using Lab = std::array<double, 3>;

// Undoes the sRGB transfer curve, giving linear light from 0 to 1, which the matrix in ToLab
// needs.
double Linear(uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Near zero the cube root grows too steep, so a straight line replaces it; both give 6/29 at the
// threshold.
double LabCurve(double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}

Lab ToLab(const Rgba& p) {
    const double r = Linear(p.r), g = Linear(p.g), b = Linear(p.b);
    // Dividing by the white point brings white to about 1 on each axis, so greys end up with a*
    // and b* near 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = LabCurve(x), fy = LabCurve(y), fz = LabCurve(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Rgba Mean(const Colours& box) {
    std::array<unsigned long, 3> sum{};
    for (const Rgba& p : box) {
        sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
    }
    const unsigned long n = box.size();
    // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
    return {static_cast<uint8_t>((sum[0] + n / 2) / n), static_cast<uint8_t>((sum[1] + n / 2) / n),
            static_cast<uint8_t>((sum[2] + n / 2) / n), 255};
}

}  // namespace

Palette StandardPalette16() {
    // Positions matter: they are the indices stored in 4-bit pixels, and transparent pixels are
    // written as index 0, which must stay black.
    return {{0, 0, 0, 255},       {128, 0, 0, 255},   {0, 128, 0, 255},   {128, 128, 0, 255},
            {0, 0, 128, 255},     {128, 0, 128, 255}, {0, 128, 128, 255}, {192, 192, 192, 255},
            {128, 128, 128, 255}, {255, 0, 0, 255},   {0, 255, 0, 255},   {255, 255, 0, 255},
            {0, 0, 255, 255},     {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}};
}

Palette FittedPalette(const Image& image, size_t colours) {
    std::vector<Colours> boxes(1);
    for (const Rgba& p : image.pixels) {
        if (Visible(p)) boxes[0].push_back(p);
    }
    // Keeps Mean from dividing by zero and WidestChannel from reading an empty box.
    if (boxes[0].empty()) return {{0, 0, 0, 255}};
    while (boxes.size() < colours) {
        // The box with the most pixels that still holds more than one colour.
        Colours* split = nullptr;
        int channel = -1;
        for (Colours& box : boxes) {
            const int widest = WidestChannel(box);
            if (widest >= 0 && (!split || box.size() > split->size()))
                split = &box, channel = widest;
        }
        if (!split) break;  // every box is one colour
        // A box with two colours has at least two pixels, so neither half is empty: 5 pixels split
        // into 2 and 3. Pixels equal to the median may land on both sides, so two entries can come
        // out alike.
        const auto middle = split->begin() + split->size() / 2;
        std::nth_element(split->begin(), middle, split->end(),
                         [channel](const Rgba& a, const Rgba& b) {
                             return Channel(a, channel) < Channel(b, channel);
                         });
        Colours upper(middle, split->end());
        split->erase(middle, split->end());
        // This may move the boxes in memory and leave `split` dangling, so it comes last in the
        // round.
        boxes.push_back(std::move(upper));
    }
    Palette palette;
    for (const Colours& box : boxes) palette.push_back(Mean(box));
    return palette;
}

// The index must fit a byte, so a palette may hold at most 256 entries.
uint8_t NearestEntry(const Palette& palette, const Rgba& pixel) {
    const Lab colour = ToLab(pixel);
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (size_t i = 0; i < palette.size(); ++i) {
        const Lab entry = ToLab(palette[i]);
        double distance = 0;
        for (size_t c = 0; c < 3; ++c) distance += (entry[c] - colour[c]) * (entry[c] - colour[c]);
        // Ties keep the lowest index, so black padding at a table's end never wins over a black
        // entry 0. Squared distances order the same as true ones, so no root is taken.
        if (distance < bestDistance) best = i, bestDistance = distance;
    }
    return static_cast<uint8_t>(best);
}

}  // namespace tgicon
