// tgicon: makes a Windows icon file (.ico) of one image from a PNG file. The
// icon holds the PNG itself, as Windows Vista and later read it: a 6-byte
// header, one 16-byte directory entry, then the PNG's bytes unchanged.
//
//   tgicon INPUT.png OUTPUT.ico
//
// The directory entry takes the image's width and height from the PNG's
// header (256 and more are written as 0, the format's word for 256) and says
// 32 bits a pixel.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature, then the IHDR chunk's length and type: width at 16.
constexpr size_t kWidthOffset = 16;
constexpr size_t kMinimumPngSize = 24;
constexpr uint32_t kImageOffset = 6 + 16;

uint32_t BigEndian32(const std::vector<unsigned char>& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]};
}

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The format's one byte for a side: 1 to 255, and 0 for 256.
char SideByte(uint32_t side) {
    return static_cast<char>(side >= 256 ? 0 : side);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tgicon INPUT.png OUTPUT.ico\n", stderr);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    const std::vector<unsigned char> png{std::istreambuf_iterator<char>(input),
                                         std::istreambuf_iterator<char>()};
    if (png.size() < kMinimumPngSize ||
        !std::equal(std::begin(kPngSignature), std::end(kPngSignature), png.begin())) {
        std::fprintf(stderr, "tgicon: %s is not a PNG file\n", argv[1]);
        return 1;
    }
    const uint32_t width = BigEndian32(png, kWidthOffset);
    const uint32_t height = BigEndian32(png, kWidthOffset + 4);
    if (width == 0 || height == 0 || width > 256 || height > 256) {
        std::fprintf(stderr, "tgicon: %s is %ux%u; an icon image is 1 to 256 a side\n", argv[1],
                     width, height);
        return 1;
    }
    std::string icon;
    PutLittleEndian(icon, 0, 2);  // reserved
    PutLittleEndian(icon, 1, 2);  // an icon, not a cursor
    PutLittleEndian(icon, 1, 2);  // one image
    icon.push_back(SideByte(width));
    icon.push_back(SideByte(height));
    icon.push_back(0);            // no palette
    icon.push_back(0);            // reserved
    PutLittleEndian(icon, 1, 2);  // colour planes
    PutLittleEndian(icon, 32, 2);
    PutLittleEndian(icon, static_cast<uint32_t>(png.size()), 4);
    PutLittleEndian(icon, kImageOffset, 4);
    icon.append(png.begin(), png.end());
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output.write(icon.data(), static_cast<std::streamsize>(icon.size()));
    if (!output.flush()) {
        std::fprintf(stderr, "tgicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
