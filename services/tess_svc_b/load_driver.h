// Carrying out a load request: the TessSvcK driver is loaded from a copy of
// the named file in the drivers directory, and only when the file is signed
// by the publisher. The copy holds exactly the bytes that were checked.
#pragma once

#include <string>

namespace services {
class ServiceLog;
}

namespace tess_svc_b {

// Whether the driver was loaded; the outcome goes to the log (a load
// request has no reply).
bool LoadDriverFrom(const std::string& path, services::ServiceLog& log);

}  // namespace tess_svc_b
