// A full path on Windows names a drive and its root ("C:\..."): "\x" lies on
// the current drive, "C:x" in that drive's current directory.
#include "services/common/full_path.h"

namespace services {

bool IsFullPath(const std::string& path) {
    const char drive = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);  // lower case
    return path.size() >= 3 && drive >= 'a' && drive <= 'z' && path[1] == ':' && path[2] == '\\';
}

}  // namespace services
