// tgicon: makes the Windows programs' icon file (.ico) from one square PNG
// picture. The icon holds thirteen images of it, for every place that the
// system shows an icon in and every display that it may be drawn on:
//
//   16, 24, 32 and 48 pixels a side, each in 4-bit colour (the system's
//   16-colour palette), 8-bit colour (256 colours fitted to the picture) and
//   32-bit colour with alpha; and 256 pixels in 32-bit colour, stored as PNG
//   as the system reads its largest images.
//
// The palette images take their transparency from the 1-bit mask that every
// icon image carries; the 32-bit ones from their alpha, with the mask for
// older readers.
//
//   tgicon INPUT.png OUTPUT.ico
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image.h"
#include "palette.h"

namespace {

using tgicon::Image;
using tgicon::Palette;
using tgicon::Rgba;

static_assert(sizeof(Rgba) == 4, "pixels are read and written as RGBA bytes");

struct ImageKind {
    int side;
    int bits;
};

// Largest and deepest first, as the system's own icons list them.
constexpr ImageKind kImages[] = {
    {256, 32}, {48, 32}, {32, 32}, {24, 32}, {16, 32}, {48, 8}, {32, 8},
    {24, 8},   {16, 8},  {48, 4},  {32, 4},  {24, 4},  {16, 4},
};
constexpr int kPngFromSide = 256;
constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kInfoHeaderSize = 40;

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool ReadPng(const char* path, Image* image, std::string* why) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        *why = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->pixels.resize(static_cast<size_t>(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *why = png.message;
        return false;
    }
    return true;
}

bool PngBytes(const Image& image, std::string* out) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr)) {
        return false;
    }
    out->resize(size);
    if (!png_image_write_to_memory(&png, out->data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        return false;
    }
    out->resize(size);
    return true;
}

size_t RowBytes(int side, int bits) {
    return static_cast<size_t>((side * bits + 31) / 32) * 4;
}

// Entry 0 is black: the colour under the mask's transparent pixels.
Palette PaletteFor(const Image& image, int bits) {
    if (bits == 4) return tgicon::StandardPalette16();
    Palette palette = tgicon::FittedPalette(image, 255);
    palette.insert(palette.begin(), Rgba{0, 0, 0, 255});
    palette.resize(256, Rgba{0, 0, 0, 255});
    return palette;
}

// The colour pixels, bottom row first, each row padded to 4 bytes.
std::string ColourRows(const Image& image, int bits, const Palette& palette) {
    const int side = image.width;
    std::string rows;
    for (int y = side - 1; y >= 0; --y) {
        std::string row(RowBytes(side, bits), '\0');
        for (int x = 0; x < side; ++x) {
            const Rgba& p = image.At(x, y);
            if (bits == 32) {
                const char bgra[4] = {static_cast<char>(p.b), static_cast<char>(p.g),
                                      static_cast<char>(p.r), static_cast<char>(p.a)};
                row.replace(static_cast<size_t>(x) * 4, 4, bgra, 4);
                continue;
            }
            const uint8_t index = tgicon::Visible(p) ? tgicon::NearestEntry(palette, p) : 0;
            if (bits == 8) {
                row[x] = static_cast<char>(index);
            } else {
                row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? index : index << 4));
            }
        }
        rows += row;
    }
    return rows;
}

// The 1-bit mask, bottom row first: a set bit lets the screen show through.
std::string MaskRows(const Image& image) {
    const int side = image.width;
    std::string rows;
    for (int y = side - 1; y >= 0; --y) {
        std::string row(RowBytes(side, 1), '\0');
        for (int x = 0; x < side; ++x) {
            if (!tgicon::Visible(image.At(x, y))) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        rows += row;
    }
    return rows;
}

// One icon image as a device-independent bitmap: its header (twice the
// height: the colour pixels and the mask), its palette, its pixels, its mask.
std::string BitmapBytes(const Image& image, int bits) {
    const Palette palette = bits == 32 ? Palette() : PaletteFor(image, bits);
    const std::string colour = ColourRows(image, bits, palette);
    const std::string mask = MaskRows(image);
    std::string out;
    Put(out, kInfoHeaderSize, 4);
    Put(out, static_cast<uint32_t>(image.width), 4);
    Put(out, static_cast<uint32_t>(2 * image.height), 4);
    Put(out, 1, 2);  // planes
    Put(out, static_cast<uint32_t>(bits), 2);
    Put(out, 0, 4);  // no compression
    Put(out, static_cast<uint32_t>(colour.size() + mask.size()), 4);
    Put(out, 0, 4);  // resolution across
    Put(out, 0, 4);  // resolution down
    Put(out, 0, 4);  // colours used: all that the depth has
    Put(out, 0, 4);  // colours important: all
    for (const Rgba& entry : palette) {
        out.push_back(static_cast<char>(entry.b));
        out.push_back(static_cast<char>(entry.g));
        out.push_back(static_cast<char>(entry.r));
        out.push_back(0);
    }
    return out + colour + mask;
}

// The icon file: its header, a directory entry per image, then the images.
std::string IconFile(const std::vector<ImageKind>& kinds, const std::vector<std::string>& images) {
    std::string icon;
    Put(icon, 0, 2);  // reserved
    Put(icon, 1, 2);  // an icon, not a cursor
    Put(icon, static_cast<uint32_t>(images.size()), 2);
    uint32_t offset = static_cast<uint32_t>(kHeaderSize + kEntrySize * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageKind& kind = kinds[i];
        // One byte a side: 0 is the format's word for 256.
        icon.push_back(static_cast<char>(kind.side >= 256 ? 0 : kind.side));
        icon.push_back(static_cast<char>(kind.side >= 256 ? 0 : kind.side));
        icon.push_back(
            static_cast<char>(kind.bits == 4 ? 16 : 0));  // palette entries, 0: none or 256
        icon.push_back(0);                                // reserved
        Put(icon, 1, 2);                                  // planes
        Put(icon, static_cast<uint32_t>(kind.bits), 2);
        Put(icon, static_cast<uint32_t>(images[i].size()), 4);
        Put(icon, offset, 4);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::string& image : images) icon += image;
    return icon;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "tgicon: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tgicon INPUT.png OUTPUT.ico\n", stderr);
        return 2;
    }
    Image picture;
    std::string why;
    if (!ReadPng(argv[1], &picture, &why)) return Fail(std::string(argv[1]) + ": " + why);
    if (picture.width != picture.height || picture.width < 1) {
        return Fail(std::string(argv[1]) + " is not square: an icon's images are");
    }
    std::vector<ImageKind> kinds(std::begin(kImages), std::end(kImages));
    std::vector<std::string> images;
    for (const ImageKind& kind : kinds) {
        const Image image = tgicon::Resample(picture, kind.side);
        std::string bytes;
        if (kind.side >= kPngFromSide) {
            if (!PngBytes(image, &bytes)) return Fail("cannot make the PNG image");
        } else {
            bytes = BitmapBytes(image, kind.bits);
        }
        images.push_back(std::move(bytes));
    }
    const std::string icon = IconFile(kinds, images);
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output.write(icon.data(), static_cast<std::streamsize>(icon.size()));
    if (!output.flush()) return Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
