// Reading an image that a service is asked to copy, and checking it: the
// file is opened once, without following a link at its end, read whole into
// memory, and the signature and publisher are checked on exactly the bytes
// read. Those bytes, never the file again, are what the service copies, so
// the file cannot be swapped between the check and the copy.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace services {

// Far more than a service program or driver needs; a larger file is refused
// without being read.
inline constexpr size_t kMaxImageSize = size_t{32} << 20;

// True when `bytes` holds the file's verified contents; otherwise `reason`
// says why not (for the log).
bool ReadVerifiedImage(const std::string& path, std::vector<BYTE>* bytes, std::string* reason);

}  // namespace services
