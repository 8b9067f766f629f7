// Synchronization (kernel32): named mutexes, which the setup program uses to
// hold one machine-wide lock for a run, and waits on them and on processes.
//
// A name beginning with "Global\" (or "Local\", which here is the same: a
// machine has one session) names one mutex for the whole machine, held by
// one process at a time and released when its owner closes it or ends (a
// mutex whose owner died is handed on as WAIT_ABANDONED on Windows; here it
// is simply free again, WAIT_OBJECT_0). Only the administrator may create or
// open a named mutex: no other user can hold the administrator's lock.
#pragma once

#include "wincompat/registry.h"  // LPSECURITY_ATTRIBUTES
#include "wincompat/types.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

// Creates or opens the named mutex; ERROR_ALREADY_EXISTS as the last error
// when it existed. With `initialOwner` the caller owns it at once when it is
// free. Returns null on failure (ERROR_ACCESS_DENIED for another user).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Waits up to `milliseconds` (INFINITE: for good) to own the mutex, or, for
// a process handle opened with SYNCHRONIZE, for its process to end
// (WAIT_OBJECT_0 once it has; WAIT_TIMEOUT while it still runs).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL ReleaseMutex(HANDLE mutex);
