// The versions of the service programs and the driver: the one this build
// carries, and the oldest one that the setup program accepts installed.
// TessSvcA stores its number as its "Version" value, the driver image
// carries it, and both services answer a version request with their text;
// the service tests and --verify compare the stored value with them.
#pragma once

#include <string>

#include "platform/win32.h"

// The version that TessSvcA must have at least (the service tests want 1028
// or more).
inline constexpr DWORD kCurrentServiceVersion = 1028;

namespace services {

// The version that this build's services carry, defined with the program's
// own version (common/build_version.cpp).
extern const DWORD kServiceVersion;

// "TessSvcA version 1030". It never begins with a start reply's code, so a
// late version reply cannot pass for one.
inline std::string VersionText(const char* serviceName) {
    return std::string(serviceName) + " version " + std::to_string(kServiceVersion);
}

}  // namespace services
