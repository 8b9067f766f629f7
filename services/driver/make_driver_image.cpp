// make_driver_image: writes the TessSvcK driver image, a build step.
//
//   make_driver_image OUTPUT
//
// The image is this machine's driver format (wincompat/driver_image.h): the
// header with the services' version, then a body of our own, a short
// description followed by a fixed table of pseudo-random words that stands
// in for the driver's code. The same build writes the same bytes. The image
// is signed afterwards, like the service programs.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/service_version.h"
#include "wincompat/driver_image.h"

namespace {

constexpr char kDescription[] =
    "TessSvcK: the kernel driver of the Tessaguard services.\n"
    "Loaded by TessSvcB on request, from a signed copy in the drivers directory.\n";
constexpr size_t kTableWords = 16 * 1024;

void PutWord(std::string& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(word >> shift));
}

std::string Body() {
    std::string body(kDescription);
    uint32_t state = 0x54535356;  // any fixed seed: the image must not change between builds
    for (size_t i = 0; i < kTableWords; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        PutWord(body, state);
    }
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_driver_image OUTPUT\n");
        return 2;
    }
    const std::string body = Body();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << wincompat::MakeDriverImageHeader(services::kServiceVersion,
                                            static_cast<uint32_t>(body.size()))
        << body;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_driver_image: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
