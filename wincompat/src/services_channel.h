// Internal: the control channel between the manager's callers and a service
// process. Each running service listens on a Unix seqpacket socket named by
// its record id under <root>/Windows/System32/config/services (a directory
// only the administrator can enter). A caller connects, sends one control,
// and reads one reply: the handler's result and the status after it ran.
#pragma once

#include <string>

#include "unique_fd.h"
#include "wincompat/services.h"

namespace wincompat {

std::string ControlSocketPath(long long serviceId);
void RemoveControlSocket(long long serviceId);

// The service side: a listening socket (close-on-exec) for the service's
// controls, replacing a stale one. Returns a Windows error code.
DWORD ListenForControls(long long serviceId, UniqueFd* listener);

// Reads the control of an accepted connection; false for a malformed or
// late request, which the caller drops.
bool ReceiveControl(int connection, DWORD* control);
void SendControlReply(int connection, DWORD result, const SERVICE_STATUS& status);

// The caller side: delivers `control` and waits up to `replyTimeoutMs` for
// the reply. ERROR_SUCCESS with the handler's `result` and `status`;
// ERROR_SERVICE_NOT_ACTIVE when nothing listens; ERROR_BROKEN_PIPE when the
// service closed the connection without a reply; ERROR_SERVICE_REQUEST_TIMEOUT
// when no reply came in time.
DWORD SendControl(long long serviceId, DWORD control, unsigned replyTimeoutMs, DWORD* result,
                  SERVICE_STATUS* status);

}  // namespace wincompat
