// Whether a process can be the one that made a socket, from the creation
// times that Windows keeps for both: the UDP table names a socket's owner
// by pid alone, and a pid is handed out again once its process has ended,
// while the socket may live on in a process that inherited it. A process
// made after the socket did not make it.
#pragma once

#include "platform/win32.h"

namespace services {

// `pid`: the owner that the table names; `processCreated`: the creation time
// of the process now found under that pid; `socketCreated`: the socket's,
// as the table gives it (both in 100 ns units since 1601; 0 when unknown).
// A system that keeps no creation time for its sockets (Wine gives 0)
// leaves the pid alone to go by.
bool ProcessMadeSocket(DWORD pid, ULONGLONG processCreated, ULONGLONG socketCreated);

}  // namespace services
