// Loading the driver from a verified copy (see load_driver.h).
#include "services/tess_svc_b/load_driver.h"

#include "common/components.h"
#include "services/common/verified_copy.h"

namespace tess_svc_b {

bool LoadDriverFrom(const std::string& path, services::ServiceLog& log) {
    // A driver that the platform's own driver signing signed carries the
    // platform's signer: the build names it (TG_DRIVER_SIGNER).
    const services::DependentService driver{components::kServiceK, SERVICE_KERNEL_DRIVER,
                                            components::DriverImagePath(),
                                            ExpectedSigner::kDriverSigner};
    return services::ReplaceFromVerifiedCopy(path, driver, {"loaded", nullptr, nullptr}, log);
}

}  // namespace tess_svc_b
