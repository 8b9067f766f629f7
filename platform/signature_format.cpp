// The signed-file layout: splitting a file into content and signature blob,
// appending a blob with its trailer, and reading a file whole.
#include "platform/signature_format.h"

#include <cstdio>
#include <cstring>

namespace tgsig {

namespace {

size_t ReadLittleEndian32(const unsigned char* p) {
    return size_t{p[0]} | size_t{p[1]} << 8 | size_t{p[2]} << 16 | size_t{p[3]} << 24;
}

}  // namespace

bool HasSignatureTrailer(const unsigned char* bytes, size_t size) {
    return size >= kTrailerSize &&
           std::memcmp(bytes + size - kMagicSize, kSignatureMagic, kMagicSize) == 0;
}

bool SplitSignedFile(const unsigned char* bytes, size_t size, SignedFileParts* parts) {
    if (!HasSignatureTrailer(bytes, size)) return false;
    const size_t blobSize = ReadLittleEndian32(bytes + size - kTrailerSize);
    const size_t beforeTrailer = size - kTrailerSize;
    if (blobSize == 0 || blobSize > kMaxBlobSize || blobSize > beforeTrailer) return false;
    parts->content = bytes;
    parts->contentSize = beforeTrailer - blobSize;
    parts->blob = bytes + parts->contentSize;
    parts->blobSize = blobSize;
    return true;
}

void AppendSignature(std::vector<unsigned char>* file, const unsigned char* blob, size_t blobSize) {
    file->insert(file->end(), blob, blob + blobSize);
    for (int shift = 0; shift < 32; shift += 8) {
        file->push_back(static_cast<unsigned char>(blobSize >> shift));
    }
    file->insert(file->end(), kSignatureMagic, kSignatureMagic + kMagicSize);
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    bytes->clear();
    unsigned char chunk[64 * 1024];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    const bool complete = !std::ferror(file);
    std::fclose(file);
    return complete;
}

}  // namespace tgsig
