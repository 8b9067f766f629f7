// Ending one process that a scan found, by the handle that the scan opened:
// between the scan's look at a process and the end, that process may end and
// its pid be given to another, so the end goes out only while the handle
// still names a live process.
#pragma once

#include "platform/win32.h"

// The access right that the scan asks for besides its own, so that the
// handle can end the process.
extern const DWORD kProcessEndAccess;

// Ends the process behind `process` (id `processId`) unless it has already
// ended or its state cannot be read.
void EndProcessIfStillRunning(HANDLE process, DWORD processId);
