// Processes (kernel32, psapi): listing, opening, ending and closing, over
// /proc. Only this machine's processes are listed or opened.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "last_error.h"
#include "process_handle.h"
#include "wincompat/process.h"

using namespace wincompat;

namespace wincompat {

DWORD ResolveProcessHandle(HANDLE handle, ProcessIdentity* identity, DWORD* access) {
    if (handle == CurrentProcessPseudoHandle()) {
        identity->pid = getpid();
        if (!ReadProcessStartTime(identity->pid, &identity->startTime)) return ERROR_INVALID_HANDLE;
        *access = PROCESS_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto process = LookupHandle<ProcessObject>(handle);
    if (!process) return ERROR_INVALID_HANDLE;
    *identity = process->identity;
    *access = process->access;
    return ERROR_SUCCESS;
}

}  // namespace wincompat

namespace {

constexpr DWORD kReadRights = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// Linux's counterpart of the access check that OpenProcess makes: reading a
// process needs ptrace-read access, ending it needs the right to signal it.
DWORD CheckProcessAccess(pid_t pid, DWORD desiredAccess) {
    if ((desiredAccess & kReadRights) && pid != getpid()) {
        std::string executable;
        // A kernel thread has no executable (ENOENT) but can still be opened.
        if (ReadProcessExecutable(pid, &executable) == EACCES) return ERROR_ACCESS_DENIED;
    }
    if ((desiredAccess & PROCESS_TERMINATE) && kill(pid, 0) != 0 && errno == EPERM) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

}  // namespace

HANDLE GetCurrentProcess() {
    return CurrentProcessPseudoHandle();
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

BOOL CloseHandle(HANDLE handle) {
    // Closing the pseudo handle succeeds and does nothing, as on Windows.
    if (handle == CurrentProcessPseudoHandle()) return TRUE;
    if (!RemoveHandle(handle)) return FailWith(ERROR_INVALID_HANDLE);
    return TRUE;
}

BOOL EnumProcesses(DWORD* processIds, DWORD bytes, LPDWORD bytesReturned) {
    if (!processIds || !bytesReturned) return FailWith(ERROR_NOACCESS);
    // As on Windows, a short array takes the first processes; the caller
    // learns nothing of the rest.
    const DWORD room = bytes / sizeof(DWORD);
    DWORD filled = 0;
    for (pid_t pid : ListProcessIds()) {
        if (filled == room) break;
        ProcessIdentity identity;
        if (FindMachineProcess(pid, &identity) == ERROR_SUCCESS) {
            processIds[filled++] = static_cast<DWORD>(pid);
        }
    }
    *bytesReturned = filled * sizeof(DWORD);
    return TRUE;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL /*inheritHandle*/, DWORD processId) {
    // Handles are never inherited here: a child process starts with none.
    if (processId == 0 || processId > static_cast<DWORD>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>();
    DWORD error = FindMachineProcess(static_cast<pid_t>(processId), &process->identity);
    if (error == ERROR_SUCCESS) error = CheckProcessAccess(process->identity.pid, desiredAccess);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    process->access = desiredAccess;
    return InsertHandle(process);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    ProcessIdentity identity;
    DWORD access = 0;
    DWORD error = ResolveProcessHandle(process, &identity, &access);
    if (error != ERROR_SUCCESS) return FailWith(error);
    if (!(access & PROCESS_TERMINATE)) return FailWith(ERROR_ACCESS_DENIED);
    if (identity.pid == getpid()) _exit(static_cast<int>(exitCode & 0xff));
    error = SignalProcess(identity, SIGKILL);
    // Windows refuses to end a process that has already ended.
    if (error == ESRCH) return FailWith(ERROR_ACCESS_DENIED);
    if (error) return FailWithErrno(error);
    return TRUE;
}
