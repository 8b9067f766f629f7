// The driver image header: written by the image builder, checked when a
// kernel-driver service starts.
#include "wincompat/driver_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "last_error.h"

namespace wincompat {
namespace {

// Writes and checks the header that starts a driver image: a magic, then three 32-bit numbers
// stored low byte first. MakeDriverImageHeader appends them through PutUint32; CheckDriverImage
// reads the header back and has CheckHeader test it. The reader's fixed offsets 8 and 16 match the
// writer only while the magic is 8 bytes long, so both sides must change together.
void PutUint32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

uint32_t GetUint32(const unsigned char* bytes) {
    // Widened before the shift: as an int, a top byte of 0x80 or more would run into the sign bit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads up to `size` bytes; fewer only at the end of the file.
ssize_t ReadFully(int fd, unsigned char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

DWORD CheckHeader(const unsigned char* header, off_t fileSize) {
    if (memcmp(header, kDriverImageMagic, sizeof kDriverImageMagic) != 0) {
        return ERROR_BAD_EXE_FORMAT;
    }
    if (GetUint32(header + 8) != kDriverImageFormatVersion) return ERROR_BAD_EXE_FORMAT;
    // Kept in 64 bits so that the sum below cannot wrap: in 32 bits, 0xFFFFFFFF plus the header
    // size would come out small and pass.
    const uint64_t bodySize = GetUint32(header + 16);
    if (kDriverImageHeaderSize + bodySize > static_cast<uint64_t>(fileSize)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::string MakeDriverImageHeader(uint32_t driverVersion, uint32_t bodySize) {
    std::string header(kDriverImageMagic, sizeof kDriverImageMagic);
    PutUint32(header, kDriverImageFormatVersion);
    PutUint32(header, driverVersion);
    PutUint32(header, bodySize);
    return header;
}

unsigned long CheckDriverImage(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR is caught here because the shared table would turn it into ERROR_PATH_NOT_FOUND.
        return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : Win32FromErrno(errno);
    }
    struct stat st;
    // Stays the answer for anything but a regular file and for a file shorter than the header.
    DWORD result = ERROR_BAD_EXE_FORMAT;
    unsigned char header[kDriverImageHeaderSize];
    if (fstat(fd, &st) != 0) {
        result = Win32FromErrno(errno);
    } else if (S_ISREG(st.st_mode)) {
        ssize_t got = ReadFully(fd, header, sizeof header);
        if (got < 0) {
            result = Win32FromErrno(errno);
        } else if (static_cast<size_t>(got) == sizeof header) {
            result = CheckHeader(header, st.st_size);
        }
    }
    close(fd);
    return result;
}

}  // namespace wincompat
