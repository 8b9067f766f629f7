// Resampling a picture to an icon's side (see image.h).
#include <algorithm>
#include <array>
#include <cmath>

#include "image.h"

namespace tgicon {
namespace {

// Premultiplied colour and alpha, in floating point between the passes.
using Sample = std::array<float, 4>;

// Catmull-Rom: sharp enough for a small picture made larger, and exactly the
// source where the sample falls on a source pixel.
float CatmullRom(float x) {
    x = std::fabs(x);
    if (x < 1) return 1.5f * x * x * x - 2.5f * x * x + 1;
    if (x < 2) return -0.5f * x * x * x + 2.5f * x * x - 4 * x + 2;
    return 0;
}

struct Tap {
    int index;
    float weight;
};

// For each of `outSize` samples, the source pixels it is made of and their
// weights (summing to 1); the edges repeat the outermost pixel.
std::vector<std::vector<Tap>> Taps(int inSize, int outSize) {
    const float scale = static_cast<float>(inSize) / outSize;
    const float widen = std::max(1.0f, scale);
    const float support = 2 * widen;
    std::vector<std::vector<Tap>> taps(outSize);
    for (int out = 0; out < outSize; ++out) {
        const float centre = (out + 0.5f) * scale - 0.5f;
        float total = 0;
        const int first = static_cast<int>(std::floor(centre - support));
        const int last = static_cast<int>(std::ceil(centre + support));
        for (int in = first; in <= last; ++in) {
            const float weight = CatmullRom((in - centre) / widen);
            if (weight == 0) continue;
            taps[out].push_back({std::clamp(in, 0, inSize - 1), weight});
            total += weight;
        }
        for (Tap& tap : taps[out]) tap.weight /= total;
    }
    return taps;
}

uint8_t ToByte(float value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

}  // namespace

Image Resample(const Image& source, int side) {
    const auto across = Taps(source.width, side);
    const auto down = Taps(source.height, side);
    // Across each source row first, then down each column.
    std::vector<Sample> rows(static_cast<size_t>(source.height) * side);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < side; ++x) {
            Sample sum{};
            for (const Tap& tap : across[x]) {
                const Rgba& p = source.At(tap.index, y);
                const float alpha = p.a / 255.0f;
                sum[0] += tap.weight * p.r * alpha;
                sum[1] += tap.weight * p.g * alpha;
                sum[2] += tap.weight * p.b * alpha;
                sum[3] += tap.weight * p.a;
            }
            rows[static_cast<size_t>(y) * side + x] = sum;
        }
    }
    Image out{side, side, std::vector<Rgba>(static_cast<size_t>(side) * side)};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            Sample sum{};
            for (const Tap& tap : down[y]) {
                const Sample& s = rows[static_cast<size_t>(tap.index) * side + x];
                for (size_t c = 0; c < 4; ++c) sum[c] += tap.weight * s[c];
            }
            Rgba& p = out.pixels[static_cast<size_t>(y) * side + x];
            p.a = ToByte(sum[3]);
            // Back from premultiplied; a pixel with no alpha keeps no colour.
            const float alpha = sum[3] / 255.0f;
            if (p.a > 0) {
                p.r = ToByte(sum[0] / alpha);
                p.g = ToByte(sum[1] / alpha);
                p.b = ToByte(sum[2] / alpha);
            }
        }
    }
    return out;
}

}  // namespace tgicon
