// The signed-file layout: how a file splits into content, signature blob
// and trailer, and which trailers are refused before any parsing.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/signature_format.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds a trailer by hand, the blob length and then the magic string, so that a test can claim
// any length whatever really precedes it. One test splits a file made by AppendSignature; the
// other joins filler bytes with these trailers and checks which ones SplitSignedFile accepts and
// what sizes it reports.
Bytes Trailer(uint32_t blobLength, const std::string& magic = tgsig::kSignatureMagic) {
    Bytes trailer;
    // Lowest byte first: a length of 40 becomes 28 00 00 00 in hex, and 0x80000010 becomes 10 00
    // 00 80.
    for (int shift = 0; shift < 32; shift += 8) {
        trailer.push_back(static_cast<unsigned char>(blobLength >> shift));
    }
    trailer.insert(trailer.end(), magic.begin(), magic.end());
    return trailer;
}

Bytes Concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(SignatureFormat, AppendedSignatureSplitsBackIntoItsParts) {
    Bytes file = {'p', 'r', 'o', 'g', 'r', 'a', 'm'};
    const Bytes blob = {0x30, 0x03, 0x02, 0x01, 0x01};
    tgsig::AppendSignature(&file, blob.data(), blob.size());
    // Seven content bytes, five blob bytes and the trailer: nothing else, such as padding, may be
    // added.
    EXPECT_EQ(file.size(), 7 + blob.size() + tgsig::kTrailerSize);

    tgsig::SignedFileParts parts;
    ASSERT_TRUE(tgsig::SplitSignedFile(file.data(), file.size(), &parts));
    EXPECT_EQ(Bytes(parts.content, parts.content + parts.contentSize),
              Bytes(file.begin(), file.begin() + 7));
    EXPECT_EQ(Bytes(parts.blob, parts.blob + parts.blobSize), blob);
}

TEST(SignatureFormat, TrailersThatAreRefused) {
    // With 100 bytes before the trailer, a length of 40 leaves 60 as content, 100 leaves none and
    // still splits, and 101 would reach before the start of the file.
    const Bytes someBytes(100, 0x41);
    // That many bytes are really present, so it is the size limit that refuses this case and not
    // missing data.
    const Bytes tooLarge(tgsig::kMaxBlobSize + 1, 0x41);
    // The case that uses this drops the first byte, which leaves the magic whole but the trailer
    // one byte short.
    const Bytes trailerOnly = Trailer(0);
    const struct {
        const char* name;
        Bytes file;
        bool splits;
        size_t contentSize;
    } cases[] = {
        {"a blob and nothing before it", Concat(someBytes, Trailer(100)), true, 0},
        {"content and a blob", Concat(someBytes, Trailer(40)), true, 60},
        {"a blob length of zero", Concat(someBytes, Trailer(0)), false, 0},
        {"a blob longer than the bytes before the trailer", Concat(someBytes, Trailer(101)), false,
         0},
        {"a blob longer than any signature", Concat(tooLarge, Trailer(tgsig::kMaxBlobSize + 1)),
         false, 0},
        {"a blob length with its high bit set", Concat(someBytes, Trailer(0x80000010)), false, 0},
        {"another magic string", Concat(someBytes, Trailer(40, "~tg-pkcs7-sig-2~")), false, 0},
        {"fewer bytes than a trailer", Bytes(trailerOnly.begin() + 1, trailerOnly.end()), false, 0},
        {"no bytes", Bytes(), false, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        tgsig::SignedFileParts parts;
        EXPECT_EQ(tgsig::SplitSignedFile(each.file.data(), each.file.size(), &parts), each.splits);
        // The parts mean something only after a split that succeeded, so refused cases stop at the
        // return value.
        if (each.splits) {
            EXPECT_EQ(parts.contentSize, each.contentSize);
            // For the blob of 40 this is 100 bytes before the trailer less 60 of content, which
            // gives 40.
            EXPECT_EQ(parts.blobSize, each.file.size() - tgsig::kTrailerSize - each.contentSize);
        }
    }
}

}  // namespace
