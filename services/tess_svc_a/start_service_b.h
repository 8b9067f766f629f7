// Carrying out a start request: TessSvcB is started from a copy of the
// named file, and only when the file is signed by the publisher. The copy,
// of exactly the bytes that were checked, lies in the system directory,
// where only administrators write; the named file itself is never run.
#pragma once

#include <string>

namespace services {
class ServiceLog;
}

namespace tess_svc_a {

// kReplyStarted or kReplyNotStarted; the reason for a refusal goes to the log.
std::string StartServiceBFrom(const std::string& path, services::ServiceLog& log);

}  // namespace tess_svc_a
