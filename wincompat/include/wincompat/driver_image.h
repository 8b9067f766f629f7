// The kernel driver image format of this machine: a fixed header (magic,
// format version, driver version, body size), the body, and possibly an
// appended signature after it. The service manager checks the header when a
// driver service starts; the driver-image builder writes the same header.
// This header is wincompat's own and the build tools', not the product's.
#pragma once

#include <cstdint>
#include <string>

namespace wincompat {

// Header layout, little-endian:
//   offset 0   8 bytes  kDriverImageMagic
//   offset 8   uint32   format version (kDriverImageFormatVersion)
//   offset 12  uint32   driver version (the builder's choice)
//   offset 16  uint32   body size in bytes; the body follows the header
inline constexpr char kDriverImageMagic[8] = {'W', 'C', 'K', 'D', 'R', 'V', '\r', '\n'};
inline constexpr uint32_t kDriverImageFormatVersion = 1;
inline constexpr size_t kDriverImageHeaderSize = 20;

// The header for a body of `bodySize` bytes.
std::string MakeDriverImageHeader(uint32_t driverVersion, uint32_t bodySize);

// Checks the file at `path`: ERROR_SUCCESS for a driver image, 2 when it is
// missing, 193 when it is not a driver image (wrong magic or format version,
// or shorter than its header says), another Windows code when it cannot be read.
unsigned long CheckDriverImage(const std::string& path);

}  // namespace wincompat
