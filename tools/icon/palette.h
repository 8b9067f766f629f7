// The colour tables of the icon's 4-bit and 8-bit images, and the choice of
// a table entry for each pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image.h"

namespace tgicon {

using Palette = std::vector<Rgba>;  // alpha unused

// The 16 colours of the system's standard palette, in its order: what 16-colour
// displays show, and what 4-bit icons have always been drawn in.
Palette StandardPalette16();

// Up to `colours` entries that fit the image's visible pixels (median cut:
// the box of colours is split at its median along its widest channel until
// there are enough boxes; each entry is the mean of one box). An image with
// no visible pixel gets one black entry.
Palette FittedPalette(const Image& image, size_t colours);

// The entry that looks nearest to `pixel`'s colour (by distance in CIE
// L*a*b*).
uint8_t NearestEntry(const Palette& palette, const Rgba& pixel);

// Whether a pixel counts as visible where an image has only "there or not".
inline bool Visible(const Rgba& pixel) {
    return pixel.a >= 128;
}

}  // namespace tgicon
