// The layout of a signed file, shared by the signer (tools/signer) and the
// verifier (platform/authenticity): the file's own bytes, then the signature
// blob (a DER PKCS #7 SignedData, detached, over the bytes before it), then a
// fixed trailer: the blob's length (32 bits, little-endian) and our magic
// string. The magic is our own, so no kernel tool takes a signed program for
// a signed module.
#pragma once

#include <cstddef>
#include <vector>

namespace tgsig {

inline constexpr char kSignatureMagic[] = "~tg-pkcs7-sig-1~";
inline constexpr size_t kMagicSize = sizeof kSignatureMagic - 1;  // no terminator in the file
inline constexpr size_t kTrailerSize = 4 + kMagicSize;
// A real signature with a chain of a few certificates takes a few kilobytes;
// anything claiming more is not ours and is not parsed.
inline constexpr size_t kMaxBlobSize = 1 << 20;

// Views into a signed file's bytes (nothing is copied).
struct SignedFileParts {
    const unsigned char* content = nullptr;  // the bytes that were signed
    size_t contentSize = 0;
    const unsigned char* blob = nullptr;  // the DER SignedData
    size_t blobSize = 0;
};

// Finds the content and the blob; false when the bytes carry no trailer, or
// a blob length that is zero, too large or longer than what precedes it.
bool SplitSignedFile(const unsigned char* bytes, size_t size, SignedFileParts* parts);

// True when the bytes end with a trailer, well-formed or not.
bool HasSignatureTrailer(const unsigned char* bytes, size_t size);

// Appends `blob` and its trailer to `file`.
void AppendSignature(std::vector<unsigned char>* file, const unsigned char* blob, size_t blobSize);

// Reads a whole file (stdio, binary); false when it cannot be opened or
// read, or is larger than kMaxReadableFile (a signed program is far
// smaller).
inline constexpr size_t kMaxReadableFile = size_t{256} << 20;
bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes);

}  // namespace tgsig
