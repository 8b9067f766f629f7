// Starting TessSvcB from a verified copy (see start_service_b.h).
#include "services/tess_svc_a/start_service_b.h"

#include "common/components.h"
#include "services/common/verified_copy.h"
#include "services/tess_svc_a/start_requests.h"

namespace tess_svc_a {

std::string StartServiceBFrom(const std::string& path, services::ServiceLog& log) {
    const services::DependentService serviceB{components::kServiceB, SERVICE_WIN32_OWN_PROCESS,
                                              components::ServiceImagePathB()};
    const services::ReplaceWording wording{"started", kReplyStarted, kReplyNotStarted};
    return services::ReplaceFromVerifiedCopy(path, serviceB, wording, log) ? kReplyStarted
                                                                           : kReplyNotStarted;
}

}  // namespace tess_svc_a
