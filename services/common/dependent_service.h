// The service that a service looks after: TessSvcA runs TessSvcB, TessSvcB
// loads the TessSvcK driver. Each time, the dependant is stopped when it is
// active, its image is replaced by verified bytes, its record is pointed at
// that image (made when missing: own process or kernel driver, started on
// demand), and it is started.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace services {

struct DependentService {
    const char* name;       // the service name
    DWORD type;             // SERVICE_WIN32_OWN_PROCESS or SERVICE_KERNEL_DRIVER
    std::string imagePath;  // where its image lies, in a place only administrators write
};

// Returns 0, or the Windows error of the step that failed, which
// `failedStep` then names ("stop the service", "copy the image", ...).
DWORD ReplaceAndStart(const DependentService& service, const std::vector<BYTE>& image,
                      std::string* failedStep);

}  // namespace services
