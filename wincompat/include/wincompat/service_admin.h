// What a shutdown and a restart of the machine do to its services, beyond
// the service manager's calls. This header is wincompat's own and the
// wincompat tool's, not the product's.
#pragma once

#include <string>

namespace wincompat {

// Makes sure that the process last recorded for the service has ended: waits
// up to `graceMs` for it, then kills it (a process is named by its pid and
// start time, so a reused pid is never hit). The service is recorded as
// stopped. `killed` tells whether it had to be killed. Returns a Windows
// error code.
unsigned long EndServiceProcess(const std::string& serviceName, unsigned graceMs, bool* killed);

// Removes every service record marked for deletion, whatever handles remain:
// a restart ends every process that could hold one. `removed` counts them.
unsigned long RemoveMarkedServices(unsigned* removed);

}  // namespace wincompat
