// tgpack: the payload packer. Turns one component file into one entry of the
// payload pack and writes the C++ source that defines that entry as a
// `PayloadEntry` in namespace tgpack, and optionally the entry itself as it
// lies in the program's data (a 16-byte header, then the stored bytes).
//
//   tgpack [--stored] --symbol NAME --source OUT.cpp [--entry OUT.tgp] INPUT
//
// An entry's header holds the format version 0.1, the file's length, the
// number of stored bytes and the compressed flag, each 32 bits little-endian.
// A compressed entry (flag 1) holds one zlib stream made at the default level
// with a 32 KB window, so it begins with 78 9C; --stored keeps the file as it
// is (flag 0), as the small data file is carried.
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVersionBits = 0x3DCCCCCD;  // 0.1 as an IEEE-754 single
constexpr uint32_t kCompressedFlag = 1;
constexpr uint32_t kStoredFlag = 0;
constexpr size_t kHeaderSize = 16;

using Bytes = std::vector<unsigned char>;

struct Options {
    bool stored = false;
    std::string symbol;
    std::string sourcePath;
    std::string entryPath;
    std::string inputPath;
};

struct Entry {
    uint32_t rawSize = 0;
    uint32_t compressedFlag = 0;
    Bytes data;  // the stored bytes: the file itself or its zlib stream
};

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: tgpack [--stored] --symbol NAME --source OUT.cpp [--entry OUT.tgp] "
                 "INPUT\n");
}

bool IsIdentifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--stored") {
            options.stored = true;
        } else if (argument == "--symbol" && hasValue) {
            options.symbol = argv[++i];
        } else if (argument == "--source" && hasValue) {
            options.sourcePath = argv[++i];
        } else if (argument == "--entry" && hasValue) {
            options.entryPath = argv[++i];
        } else if (argument.starts_with("--") || !options.inputPath.empty()) {
            return std::nullopt;
        } else {
            options.inputPath = argument;
        }
    }
    if (!IsIdentifier(options.symbol) || options.sourcePath.empty() || options.inputPath.empty())
        return std::nullopt;
    return options;
}

std::optional<Bytes> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Deflates `raw` into one zlib stream at the default level (window 32 KB).
std::optional<Bytes> Deflate(const Bytes& raw) {
    uLongf length = compressBound(raw.size());
    Bytes stream(length);
    if (compress2(stream.data(), &length, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;
    stream.resize(length);
    // Every compressed entry must begin with this zlib header; the readers'
    // tests rely on it.
    if (stream.size() < 2 || stream[0] != 0x78 || stream[1] != 0x9C) return std::nullopt;
    return stream;
}

std::optional<Entry> MakeEntry(Bytes raw, bool stored) {
    if (raw.size() > UINT32_MAX) return std::nullopt;
    Entry entry;
    entry.rawSize = static_cast<uint32_t>(raw.size());
    if (stored) {
        entry.compressedFlag = kStoredFlag;
        entry.data = std::move(raw);
        return entry;
    }
    std::optional<Bytes> stream = Deflate(raw);
    if (!stream || stream->size() > UINT32_MAX) return std::nullopt;
    entry.compressedFlag = kCompressedFlag;
    entry.data = std::move(*stream);
    return entry;
}

void AppendLittleEndian(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xFF);
}

// The entry as it lies in the program's data: header, then the stored bytes
// (the header is 16 bytes long, so the bytes start on an 8-byte boundary).
Bytes EntryImage(const Entry& entry) {
    Bytes image;
    image.reserve(kHeaderSize + entry.data.size());
    AppendLittleEndian(image, kVersionBits);
    AppendLittleEndian(image, entry.rawSize);
    AppendLittleEndian(image, static_cast<uint32_t>(entry.data.size()));
    AppendLittleEndian(image, entry.compressedFlag);
    image.insert(image.end(), entry.data.begin(), entry.data.end());
    return image;
}

std::string ByteList(const Bytes& data) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 5 + data.size() / 16 * 2);
    for (size_t i = 0; i < data.size(); ++i) {
        text += i % 16 == 0 ? "\n    " : " ";
        text += "0x";
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0xF];
        text += ',';
    }
    return text;
}

std::string EntrySource(const Options& options, const Entry& entry) {
    const std::string& symbol = options.symbol;
    std::string inputName = std::filesystem::path(options.inputPath).filename().string();
    char header[512];
    std::snprintf(header, sizeof header,
                  "// Payload entry tgpack::%s, packed by tgpack from %s. Generated: do not edit.\n"
                  "#include \"payload/tgpack.h\"\n\n"
                  "namespace tgpack {\n"
                  "namespace {\n\n"
                  "alignas(8) constexpr BYTE %s_bytes[%zu] = {",
                  symbol.c_str(), inputName.c_str(), symbol.c_str(), entry.data.size());
    char definition[512];
    std::snprintf(definition, sizeof definition,
                  "\n};\n\n"
                  "}  // namespace\n\n"
                  "extern const PayloadEntry %s = {\n"
                  "    std::bit_cast<float>(0x%08Xu),  // version 0.1\n"
                  "    %uu,  // rawSize\n"
                  "    %zuu,  // storedSize\n"
                  "    %uu,  // compressedFlag\n"
                  "    %s_bytes,\n"
                  "};\n\n"
                  "}  // namespace tgpack\n",
                  symbol.c_str(), kVersionBits, entry.rawSize, entry.data.size(),
                  entry.compressedFlag, symbol.c_str());
    return header + ByteList(entry.data) + definition;
}

// Writes beside `path` and renames over it, so that a failed run never leaves
// a half-written output that the build would take for a finished one.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        PrintUsage();
        return 2;
    }
    std::optional<Bytes> raw = ReadFile(options->inputPath);
    if (!raw) {
        std::fprintf(stderr, "tgpack: cannot read %s\n", options->inputPath.c_str());
        return 1;
    }
    std::optional<Entry> entry = MakeEntry(std::move(*raw), options->stored);
    if (!entry) {
        std::fprintf(stderr, "tgpack: cannot pack %s\n", options->inputPath.c_str());
        return 1;
    }
    std::string source = EntrySource(*options, *entry);
    if (!WriteFileAtomically(options->sourcePath, source.data(), source.size())) {
        std::fprintf(stderr, "tgpack: cannot write %s\n", options->sourcePath.c_str());
        return 1;
    }
    if (!options->entryPath.empty()) {
        Bytes image = EntryImage(*entry);
        if (!WriteFileAtomically(options->entryPath, image.data(), image.size())) {
            std::fprintf(stderr, "tgpack: cannot write %s\n", options->entryPath.c_str());
            return 1;
        }
    }
    return 0;
}
