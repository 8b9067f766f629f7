// Internal: what /proc tells about a process — whether it is one of this
// machine's processes, when it started, which executable it runs. The process
// calls and the service manager share it.
//
// A machine's processes are those whose environment names its root in
// WINCOMPAT_ROOT (compared in canonical form); a process without the variable
// belongs to the default machine. A pid alone does not name a process for
// good, since the kernel reuses pids: the pid together with the process's
// start time does.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "wincompat/types.h"

namespace wincompat {

struct ProcessIdentity {
    pid_t pid = 0;
    // Clock ticks since boot at which the process started (field 22 of
    // /proc/PID/stat).
    unsigned long long startTime = 0;
};

// The pids of every process in /proc (thread-group leaders), ascending.
std::vector<pid_t> ListProcessIds();

// The start time of a live process; false when the pid names no process or
// names a zombie (a process that has ended but was not yet reaped).
bool ReadProcessStartTime(pid_t pid, unsigned long long* startTime);

// True while the process that `identity` names still runs: a reused pid or a
// zombie is not it.
bool ProcessIsAlive(const ProcessIdentity& identity);

// Sends `signal` to exactly the process that `identity` names. A pidfd pins
// the process, so a pid reused between the check and the signal is never
// hit. Returns 0, or an errno value (ESRCH: it has ended).
int SignalProcess(const ProcessIdentity& identity, int signal);

// Whether `pid` is a live process of this machine, and its identity:
// ERROR_SUCCESS; ERROR_INVALID_PARAMETER when there is no such process (or
// `pid` is a thread that is not its process's leader) or it belongs to another
// machine; ERROR_ACCESS_DENIED when its environment cannot be read, which
// Linux refuses exactly where it would deny ptrace-read access.
DWORD FindMachineProcess(pid_t pid, ProcessIdentity* identity);

// The value of `name` in the environment that the process was started
// with (later changes inside the process do not show); false when it is not
// there or cannot be read.
bool ReadProcessVariable(pid_t pid, const std::string& name, std::string* value);

// The path of the process's executable, without the " (deleted)" that Linux
// appends once the file has been removed. Returns 0 or an errno value (ENOENT
// for a kernel thread, EACCES where ptrace-read access is denied).
int ReadProcessExecutable(pid_t pid, std::string* path);

}  // namespace wincompat
