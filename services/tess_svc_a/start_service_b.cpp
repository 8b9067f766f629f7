// Starting TessSvcB from a verified copy (see start_service_b.h).
#include "services/tess_svc_a/start_service_b.h"

#include <vector>

#include "common/components.h"
#include "services/common/dependent_service.h"
#include "services/common/request.h"
#include "services/common/service_log.h"
#include "services/common/verified_image.h"
#include "services/tess_svc_a/start_requests.h"

namespace tess_svc_a {

std::string StartServiceBFrom(const std::string& path, services::ServiceLog& log) {
    const std::string shown = "\"" + services::Printable(path) + "\"";
    std::vector<BYTE> image;
    std::string reason;
    if (!services::ReadVerifiedImage(path, &image, &reason)) {
        log.Write(std::string(components::kServiceB) + " not started from " + shown + ": " +
                  services::kRefusedFile + " (" + kReplyNotStarted + ")");
        return kReplyNotStarted;
    }
    const services::DependentService serviceB{components::kServiceB, SERVICE_WIN32_OWN_PROCESS,
                                              components::ServiceImagePathB()};
    std::string failedStep;
    const DWORD error = services::ReplaceAndStart(serviceB, image, &failedStep);
    if (error != ERROR_SUCCESS) {
        log.Write(std::string(components::kServiceB) + " not started from " + shown + ": cannot " +
                  failedStep + " (error " + std::to_string(error) + ") (" + kReplyNotStarted + ")");
        return kReplyNotStarted;
    }
    log.Write(std::string(components::kServiceB) + " started from a verified copy of " + shown +
              " (" + kReplyStarted + ")");
    return kReplyStarted;
}

}  // namespace tess_svc_a
