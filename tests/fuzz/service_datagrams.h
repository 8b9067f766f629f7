// Shared by the services' fuzz targets: the input cut into datagrams, each
// with its sender and arrival time, and the checks that hold for every
// service's screening.
//
// The input is a series of records: a 4-byte head (flags; the time since
// the previous datagram in milliseconds, 16 bits little-endian; the length)
// and then that many bytes of the datagram (fewer at the end of the input).
// Flags: bits 0-1 pick the sender (127.0.0.1, 127.0.0.2, 10.0.0.1, or an
// address of another family), bit 2 marks the datagram as longer than the
// receive buffer, bit 3 is free for the target, bit 4 makes the length
// count in 16-byte units (so that long paths are reached).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/common/request.h"

namespace fuzzing {

struct Record {
    services::Datagram datagram;
    std::string bytes;  // what datagram.bytes points at
    uint32_t delayMs = 0;
    bool flag = false;  // bit 3, for the target
};

inline bool NextRecord(const uint8_t*& data, size_t& size, Record* record) {
    if (size < 4) return false;
    const uint8_t flags = data[0];
    record->delayMs = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8;
    size_t length = data[3];
    if (flags & 0x10) length *= 16;
    data += 4;
    size -= 4;
    if (length > size) length = size;
    record->bytes.assign(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;

    static const char* const kSenders[] = {"127.0.0.1", "127.0.0.2", "10.0.0.1", "127.0.0.1"};
    services::Datagram& datagram = record->datagram;
    datagram = services::Datagram{};
    datagram.sender.sin_family = (flags & 3) == 3 ? 23 : AF_INET;
    datagram.sender.sin_addr.s_addr = inet_addr(kSenders[flags & 3]);
    datagram.sender.sin_port = htons(static_cast<USHORT>(40000 + length));
    datagram.oversized = flags & 0x04;
    datagram.fromAdministrator = !(flags & 0x20);
    datagram.bytes = reinterpret_cast<const BYTE*>(record->bytes.data());
    datagram.size = record->bytes.size();
    record->flag = flags & 0x08;
    return true;
}

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz check failed: %s: %s\n", what, detail.c_str());
    std::abort();
}

inline void Check(bool holds, const char* what, const std::string& detail = std::string()) {
    if (!holds) Fail(what, detail);
}

// What screening must take: from 127.0.0.1, complete, and `code` followed by
// nothing (the version request) or a full path without zero bytes of at
// most kMaxRequestPath bytes. Returns the path through `path`.
inline bool WellFormed(const Record& record, char code, std::string* path) {
    const services::Datagram& d = record.datagram;
    if (d.sender.sin_family != AF_INET || d.sender.sin_addr.s_addr != inet_addr("127.0.0.1"))
        return false;
    if (d.oversized || record.bytes.empty() || record.bytes[0] != code) return false;
    *path = record.bytes.substr(1);
    if (code == 'v') return path->empty();
    if (!d.fromAdministrator) return false;
    return !path->empty() && path->size() <= services::kMaxRequestPath && (*path)[0] == '/' &&
           path->find('\0') == std::string::npos;
}

// A log note is one line of printable text.
inline void CheckNote(const std::string& note) {
    Check(!note.empty(), "empty note");
    for (char c : note) {
        const unsigned char byte = static_cast<unsigned char>(c);
        Check(byte >= 0x20 && byte != 0x7f, "control character in a log note", note);
    }
}

}  // namespace fuzzing
