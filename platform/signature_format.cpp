// The signed-file layout: splitting a file into content and signature blob,
// appending a blob with its trailer, and reading a file whole.
#include "platform/signature_format.h"

#include <algorithm>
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
    // One read into a buffer of the file's size and a byte more, to notice a
    // file that grows meanwhile; the buffer grows if it does. A directory
    // reports a huge size here and then fails to read.
    long reported = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) reported = std::ftell(file);
    std::rewind(file);
    const size_t expected = reported > 0 ? static_cast<size_t>(reported) : 0;
    bytes->resize(std::min(expected, kMaxReadableFile) + 1);
    size_t used = 0;
    bool complete = true;
    for (;;) {
        used += std::fread(bytes->data() + used, 1, bytes->size() - used, file);
        if (used < bytes->size()) break;
        if (bytes->size() > kMaxReadableFile) {
            complete = false;
            break;
        }
        bytes->resize(std::min(bytes->size() * 2, kMaxReadableFile + 1));
    }
    complete = complete && !std::ferror(file);
    std::fclose(file);
    bytes->resize(complete ? used : 0);
    return complete;
}

}  // namespace tgsig
