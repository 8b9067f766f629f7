// Internal: starting a service's image as a real process that outlives its
// starter, and waiting for it to connect to the manager.
#pragma once

#include <string>
#include <vector>

#include "proc_info.h"
#include "unique_fd.h"

namespace wincompat {

// What the manager passes to the processes it starts, and what
// StartServiceCtrlDispatcherA looks for.
inline constexpr char kServiceNameVariable[] = "WINCOMPAT_SERVICE_NAME";
inline constexpr char kServiceTokenVariable[] = "WINCOMPAT_SERVICE_TOKEN";
inline constexpr char kServiceReadyFdVariable[] = "WINCOMPAT_SERVICE_READY_FD";

struct LaunchedProcess {
    ProcessIdentity identity;
    UniqueFd readyFd;  // read end: one byte once the service connects; closed on exit
};

// Starts `commandLine` detached (its own session, not the caller's child),
// with stdin/stdout/stderr on /dev/null, the system directory as its working
// directory, and the caller's environment plus the machine root and the
// start pairing. A failed exec is reported through a close-on-exec pipe:
// ERROR_FILE_NOT_FOUND for a missing image, ERROR_BAD_EXE_FORMAT for one that
// cannot run.
DWORD LaunchServiceProcess(const std::string& commandLine, const std::string& serviceName,
                           long long startToken, LaunchedProcess* launched);

enum class ConnectOutcome { kConnected, kEnded, kTimedOut };

// Waits for the launched process to connect, end, or let `timeoutMs` pass.
// Closes the ready descriptor.
ConnectOutcome WaitForConnection(LaunchedProcess* launched, unsigned timeoutMs);

// Kills the process if it is still the one that `identity` names.
void KillServiceProcess(const ProcessIdentity& identity);

}  // namespace wincompat
