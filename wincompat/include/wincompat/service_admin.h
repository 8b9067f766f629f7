// What a shutdown and a restart of the machine do to its services, beyond
// the service manager's calls. This header is wincompat's own and the
// wincompat tool's, not the product's.
#pragma once

#include <string>
#include <vector>

namespace wincompat {

// Makes sure that the process last recorded for the service has ended: waits
// up to `graceMs` for it, then kills it (a process is named by its pid and
// start time, so a reused pid is never hit). The service is recorded as
// stopped. `killed` tells whether it had to be killed. Returns a Windows
// error code.
unsigned long EndServiceProcess(const std::string& serviceName, unsigned graceMs, bool* killed);

// A process that the service manager started on this machine, as a shutdown
// without the service database finds and ends it.
struct StartedProcessEnd {
    std::string serviceName;  // the service it was started for
    int pid = 0;
    bool killed = false;  // it did not end on the termination signal in time
    bool ended = false;   // it is gone (false: it outlived even the kill)
};

// Ends every process of this machine that the service manager started,
// found by the start pairing in its environment, so no database is needed:
// each gets SIGTERM, up to `graceMs` to end, then SIGKILL. This process is
// spared. Services that a healthy shutdown stopped are already gone; what is
// left are the processes that the database lost or cannot tell about.
std::vector<StartedProcessEnd> EndStartedProcesses(unsigned graceMs);

// Removes every service record marked for deletion, whatever handles remain:
// a restart ends every process that could hold one. `removed` counts them.
unsigned long RemoveMarkedServices(unsigned* removed);

}  // namespace wincompat
