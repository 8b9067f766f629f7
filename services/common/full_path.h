// Whether a path that a request names is a full one, as the system writes
// it: a relative one would name a file relative to the service's working
// directory. One file per system says what a full path looks like there.
#pragma once

#include <string>

namespace services {

bool IsFullPath(const std::string& path);

}  // namespace services
