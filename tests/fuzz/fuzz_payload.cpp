// fuzz_payload: libFuzzer target for the payload reader (ExtractPayload).
//
// The input is an entry as it lies in the program's data: a 16-byte header
// (version, rawSize, storedSize, compressedFlag; 32 bits each, little-endian)
// and then the stored bytes. The sizes are clamped to the bytes present, as a
// caller always passes one entry's own fields. Each run writes over a file
// that already exists and checks the outcome against zlib's own inflate:
//   - a version of 0 is refused;
//   - a stored entry (flag 0) is written as its first rawSize bytes;
//   - a compressed entry is written exactly when zlib inflates its stored
//     bytes to a complete stream of rawSize bytes, and then holds them;
//   - a refused entry leaves the old file whole;
//   - no temporary file is ever left beside the target.
// A mismatch aborts, so libFuzzer keeps the input.
//
//   fuzz_payload -max_len=65536 CORPUS_DIR [SEED_DIR: build/payload/*.tgp]
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <wx/log.h>

#include "platform/payload.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kHeaderSize = 16;
// Bounds what one run may write, so that an inflate bomb stays cheap.
constexpr uint32_t kMaxCompressedRawSize = 1 << 20;
const std::string kOldContent = "the file that was here before\n";

std::string scratchDir;
std::string targetPath;

uint32_t ReadLittleEndian(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_payload: %s\n", what);
    std::abort();
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What zlib itself makes of the stream: its inflated bytes when it is one
// complete zlib or gzip stream of exactly rawSize bytes, else nothing.
std::optional<std::string> ZlibInflate(const uint8_t* data, uint32_t storedSize, uint32_t rawSize) {
    // One buffer for every run (one byte more shows a longer stream).
    static std::string out(size_t(kMaxCompressedRawSize) + 1, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;  // zlib or gzip
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = storedSize;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = rawSize + 1;
    int status = Z_OK;
    while (status == Z_OK) status = inflate(&stream, Z_NO_FLUSH);
    size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != rawSize) return std::nullopt;
    return out.substr(0, produced);
}

void RemoveScratch() {
    std::error_code ignored;
    fs::remove_all(scratchDir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wxLog::EnableLogging(false);  // wxWidgets' own error texts, on every bad stream
    // The refusal message goes to standard output, on every version 0.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    scratchDir = (base / "tgfuzz_payload.XXXXXX").string();
    if (!mkdtemp(scratchDir.data())) return 1;
    targetPath = scratchDir + "/target.bin";
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < kHeaderSize) return 0;
    float version;
    std::memcpy(&version, input, sizeof version);
    uint32_t rawSize = ReadLittleEndian(input + 4);
    uint32_t storedSize = ReadLittleEndian(input + 8);
    uint32_t compressedFlag = ReadLittleEndian(input + 12);
    const uint8_t* data = input + kHeaderSize;
    uint32_t available = static_cast<uint32_t>(size - kHeaderSize);
    storedSize = std::min(storedSize, available);
    rawSize = std::min(rawSize, compressedFlag == 0 ? available : kMaxCompressedRawSize);

    std::optional<std::string> expected;
    if (version != 0.0f) {
        if (compressedFlag == 0)
            expected = std::string(reinterpret_cast<const char*>(data), rawSize);
        else
            expected = ZlibInflate(data, storedSize, rawSize);
    }

    WriteWholeFile(targetPath, kOldContent);
    int result =
        ExtractPayload(data, targetPath.c_str(), compressedFlag, version, storedSize, rawSize);

    Check(result == kPayloadWritten || result == kPayloadNotWritten, "result is neither 1 nor 7");
    Check((result == kPayloadWritten) == expected.has_value(),
          expected ? "a good entry was refused" : "a bad entry was written");
    Check(ReadWholeFile(targetPath) == (expected ? *expected : kOldContent),
          expected ? "the written file differs from zlib's" : "the old file was changed");
    size_t files = std::distance(fs::directory_iterator(scratchDir), fs::directory_iterator());
    Check(files == 1, "a temporary file was left behind");
    return 0;
}
