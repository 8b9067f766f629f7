// The service that a service looks after: TessSvcA runs TessSvcB, TessSvcB
// loads the TessSvcK driver. Each time, the verified bytes are first written
// to a new file beside the dependant's image; only then is the dependant
// stopped when it is active, the new file swapped in (the previous image
// kept aside), its record pointed at that image (made when missing: own
// process or kernel driver, started on demand), and it is started. When a
// step after the stop fails, the previous image goes back in place and,
// when it ran before, is started again.
#pragma once

#include <string>
#include <vector>

#include "platform/authenticity.h"
#include "platform/win32.h"

namespace services {

struct DependentService {
    const char* name;       // the service name
    DWORD type;             // SERVICE_WIN32_OWN_PROCESS or SERVICE_KERNEL_DRIVER
    std::string imagePath;  // where its image lies, in a place only administrators write
    // Whose signature its image must carry: the driver's may be the
    // platform's (see ExpectedSigner).
    ExpectedSigner signer = ExpectedSigner::kPublisher;
};

// Returns 0, or the Windows error of the step that failed, which
// `failedStep` then names ("stop the service", "copy the image", ...) with
// what became of the previous image.
DWORD ReplaceAndStart(const DependentService& service, const std::vector<BYTE>& image,
                      std::string* failedStep);

}  // namespace services
