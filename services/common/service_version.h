// The version of the service programs and the driver: TessSvcA stores the
// number as its "Version" value (the setup program's tests want 1028 or
// more), the driver image carries it, and both services answer a version
// request with their text.
#pragma once

#include <string>

#include "platform/win32.h"

namespace services {

// Defined with the program's own version (common/build_version.cpp).
extern const DWORD kServiceVersion;

// "TessSvcA version 1030". It never begins with a start reply's code, so a
// late version reply cannot pass for one.
inline std::string VersionText(const char* serviceName) {
    return std::string(serviceName) + " version " + std::to_string(kServiceVersion);
}

}  // namespace services
