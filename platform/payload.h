// The payload pack: the files that the program carries inside itself (the
// service programs, the driver, the game-side libraries, pages and data file)
// and ExtractPayload, which writes one of them out to a file.
#pragma once

#include <bit>
#include <string>

#include "platform/win32.h"

static_assert(std::endian::native == std::endian::little,
              "payload entry headers are little-endian and read in place");

// One entry of the pack: a header of four 32-bit fields, then the bytes.
// Entries are constants generated at build time (namespace tgpack, see
// payload/tgpack.h); nothing allocates, modifies or frees them.
struct PayloadEntry {
    float version;         // format version: 0.1 in every entry; 0 is refused
    DWORD rawSize;         // length of the file that the entry becomes
    DWORD storedSize;      // number of bytes at `data`
    DWORD compressedFlag;  // 0: `data` is the file itself; otherwise one zlib stream
    const BYTE* data;      // the stored bytes
};

// Results of ExtractPayload.
constexpr int kPayloadWritten = 1;
constexpr int kPayloadNotWritten = 7;

// Writes one entry to `path`, whose directory must exist; callers pass the
// four header fields of one entry together with its bytes. Returns
// kPayloadWritten (1) or kPayloadNotWritten (7).
//
// A version of 0 prints "Unknown tgpack version (v0)" on standard output and
// writes nothing. A stored entry (flag 0) writes `rawSize` bytes of `data`;
// any other flag inflates the first `storedSize` bytes of `data` as a zlib (or
// gzip) stream, a buffer at a time. The file is written beside `path` under a
// temporary name and renamed over it only when it is complete and its length
// is `rawSize`: on any failure the result is 7, an existing file at `path` is
// left as it was, and no partial file remains. The temporary file is made
// exclusively, never through a link, and may run only once it is complete;
// a link at the directory's own name is not followed.
int ExtractPayload(const BYTE* data, LPCSTR path, DWORD compressedFlag, float version,
                   DWORD storedSize, DWORD rawSize);

// The same for the file `name` inside an open directory (OpenDirectoryNoFollowA,
// OpenSubdirectoryA), for directories that another user may own: nothing is
// followed, and a link, FIFO or directory at `name` fails with 7.
int ExtractPayloadIn(HANDLE directory, LPCSTR name, const PayloadEntry& entry);

// Removes from `directory` the temporary files that interrupted earlier runs
// left there (".tgpack.<pid>~<n>" of any other process; never executable).
// A setup run calls it for each directory it writes, while it holds the
// machine's run lock, so no other run's file is taken.
void RemoveLeftoverTemporaryFiles(const std::string& directory);

// ExtractPayload with the header fields and bytes of `entry`.
inline int ExtractPayloadEntry(const PayloadEntry& entry, LPCSTR path) {
    return ExtractPayload(entry.data, path, entry.compressedFlag, entry.version, entry.storedSize,
                          entry.rawSize);
}
