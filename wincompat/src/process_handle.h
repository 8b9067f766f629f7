// Internal: the kernel object behind a process handle, and the lookup that
// the process, module and token calls share.
#pragma once

#include "handles.h"
#include "proc_info.h"

namespace wincompat {

struct ProcessObject : KernelObject {
    ProcessIdentity identity;  // the process for good, even once its pid is reused
    DWORD access = 0;          // the rights granted by OpenProcess
};

// GetCurrentProcess's pseudo handle, (HANDLE)-1 as on Windows.
inline HANDLE CurrentProcessPseudoHandle() {
    return reinterpret_cast<HANDLE>(LONG_PTR{-1});
}

// The process and the granted rights behind a process handle (the pseudo
// handle included, with every right). Returns ERROR_SUCCESS or
// ERROR_INVALID_HANDLE.
DWORD ResolveProcessHandle(HANDLE handle, ProcessIdentity* identity, DWORD* access);

}  // namespace wincompat
