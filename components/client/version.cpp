// The body of each game-side client library: the version query. The build
// compiles this file once per library with that library's name, description
// and the product's release.
#include "component_version.h"

#define TG_STRINGIFY(x) #x
#define TG_TEXT_OF(x) TG_STRINGIFY(x)
#define TG_RELEASE TG_TEXT_OF(TG_VERSION_MAJOR) "." TG_TEXT_OF(TG_VERSION_MINOR)

namespace {

constexpr const char kVersionText[] =
    TG_COMPONENT_NAME " " TG_RELEASE " (" TG_COMPONENT_DESCRIPTION ")";

}  // namespace

const char* TessaguardComponentVersion(int* major, int* minor) {
    if (major) *major = TG_VERSION_MAJOR;
    if (minor) *minor = TG_VERSION_MINOR;
    return kVersionText;
}
