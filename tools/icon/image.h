// The pictures that tgicon works on: 8-bit RGBA pixels, row by row from the
// top, not premultiplied.
#pragma once

#include <cstdint>
#include <vector>

namespace tgicon {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // width * height

    const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// `source` resampled to side x side with a Catmull-Rom filter (widened when
// shrinking, so every source pixel counts), over premultiplied colour so that
// transparent pixels lend no colour to the edges. At the source's own size
// it is the source.
Image Resample(const Image& source, int side);

}  // namespace tgicon
