// The versions that one build carries: the setup program's own, and that of
// the service programs it packs (TessSvcA registers it as its "Version").
// Each program takes them from this file; a test build of another version
// compiles it with its own TG_VERSION_MINOR and TG_SERVICE_VERSION, and the
// linker then takes no library copy of it.
#include <cstdio>

#include "common/program_version.h"
#include "common/service_version.h"

#ifndef TG_VERSION_MAJOR
#define TG_VERSION_MAJOR 0
#endif
#ifndef TG_VERSION_MINOR
#define TG_VERSION_MINOR 992
#endif
#ifndef TG_SERVICE_VERSION
#define TG_SERVICE_VERSION 1030
#endif

extern const int VersionMajor = TG_VERSION_MAJOR;
extern const int VersionMinor = TG_VERSION_MINOR;

std::string ProgramVersionText() {
    char text[32];
    snprintf(text, sizeof text, "%d.%d", VersionMajor, VersionMinor);
    return text;
}

namespace services {
extern const DWORD kServiceVersion = TG_SERVICE_VERSION;
}  // namespace services
