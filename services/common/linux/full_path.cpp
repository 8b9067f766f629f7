// A full path here begins at the root: "/...".
#include "services/common/full_path.h"

namespace services {

bool IsFullPath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

}  // namespace services
