// Loading the driver from a verified copy (see load_driver.h).
#include "services/tess_svc_b/load_driver.h"

#include <vector>

#include "common/components.h"
#include "services/common/dependent_service.h"
#include "services/common/request.h"
#include "services/common/service_log.h"
#include "services/common/verified_image.h"

namespace tess_svc_b {

bool LoadDriverFrom(const std::string& path, services::ServiceLog& log) {
    const std::string shown = "\"" + services::Printable(path) + "\"";
    std::vector<BYTE> image;
    std::string reason;
    if (!services::ReadVerifiedImage(path, &image, &reason)) {
        log.Write(std::string(components::kServiceK) + " not loaded from " + shown + ": " +
                  services::kRefusedFile);
        return false;
    }
    const services::DependentService driver{components::kServiceK, SERVICE_KERNEL_DRIVER,
                                            components::DriverImagePath()};
    std::string failedStep;
    const DWORD error = services::ReplaceAndStart(driver, image, &failedStep);
    if (error != ERROR_SUCCESS) {
        log.Write(std::string(components::kServiceK) + " not loaded from " + shown + ": cannot " +
                  failedStep + " (error " + std::to_string(error) + ")");
        return false;
    }
    log.Write(std::string(components::kServiceK) + " loaded from a verified copy of " + shown);
    return true;
}

}  // namespace tess_svc_b
