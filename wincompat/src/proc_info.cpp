// What /proc tells about a process: its machine, its start time, its
// executable.
#include "proc_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "last_error.h"
#include "unique_fd.h"
#include "wincompat/machine.h"

namespace wincompat {
namespace {

const char kDefaultRoot[] = "/var/lib/wincompat";
const char kRootVariable[] = "WINCOMPAT_ROOT=";
const char kDeletedSuffix[] = " (deleted)";

std::string ProcPath(pid_t pid, const char* entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Reads a whole /proc file. Returns 0 or an errno value.
int ReadProcFile(const std::string& path, std::string* contents) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    contents->clear();
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            close(fd);
            return error;
        }
        if (got == 0) break;
        contents->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return 0;
}

int ReadLink(const std::string& path, std::string* target) {
    char buffer[PATH_MAX];
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return errno;
    target->assign(buffer, static_cast<size_t>(length));
    return 0;
}

// The fields of /proc/PID/stat that follow the command name, which is in
// parentheses and may itself hold spaces and parentheses.
bool ReadStatFields(pid_t pid, std::vector<std::string>* fields) {
    std::string stat;
    if (ReadProcFile(ProcPath(pid, "stat"), &stat) != 0) return false;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    fields->clear();
    size_t at = close + 1;
    while (at < stat.size()) {
        size_t start = stat.find_first_not_of(" \n", at);
        if (start == std::string::npos) break;
        size_t end = stat.find_first_of(" \n", start);
        if (end == std::string::npos) end = stat.size();
        fields->push_back(stat.substr(start, end - start));
        at = end;
    }
    return true;
}

constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

struct ProcessStat {
    unsigned long long startTime = 0;
    bool kernelThread = false;
};

// The state, flags and start time of a live process; false for none or a
// zombie.
bool ReadProcessStat(pid_t pid, ProcessStat* stat) {
    std::vector<std::string> fields;
    // fields[0] is field 3 (the state), fields[6] field 9 (the flags) and
    // fields[19] field 22 (the start time).
    if (pid <= 0 || !ReadStatFields(pid, &fields) || fields.size() < 20) return false;
    if (fields[0] == "Z" || fields[0] == "X") return false;
    stat->kernelThread = strtoul(fields[6].c_str(), nullptr, 10) & kKernelThreadFlag;
    stat->startTime = strtoull(fields[19].c_str(), nullptr, 10);
    return true;
}

// The thread-group id from /proc/PID/status: a pid that is a thread of
// another process has its leader's id here.
pid_t ReadThreadGroupId(pid_t pid) {
    std::string status;
    if (ReadProcFile(ProcPath(pid, "status"), &status) != 0) return 0;
    size_t line = status.find("\nTgid:");
    if (line == std::string::npos) return 0;
    return static_cast<pid_t>(strtol(status.c_str() + line + 6, nullptr, 10));
}

std::string CanonicalPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;
}

// The value of the first "NAME=" entry of an environment block (entries
// ended by NULs), as getenv takes it.
bool FindVariable(const std::string& environment, const std::string& prefix, std::string* value) {
    for (size_t at = 0; at < environment.size();) {
        size_t end = environment.find('\0', at);
        if (end == std::string::npos) end = environment.size();
        if (environment.compare(at, prefix.size(), prefix) == 0) {
            *value = environment.substr(at + prefix.size(), end - at - prefix.size());
            return true;
        }
        at = end + 1;
    }
    return false;
}

// The canonical root that the process's environment names. A relative root
// is taken from the process's own working directory, as the process itself
// would take it. A kernel thread has no environment at all and belongs to
// the default machine. Returns 0 or an errno value.
int ReadProcessMachineRoot(pid_t pid, bool kernelThread, std::string* root) {
    std::string environment;
    if (!kernelThread) {
        int error = ReadProcFile(ProcPath(pid, "environ"), &environment);
        if (error) return error;
    }
    std::string named;
    FindVariable(environment, kRootVariable, &named);
    if (named.empty()) named = kDefaultRoot;
    if (named[0] != '/') {
        std::string cwd;
        if (ReadLink(ProcPath(pid, "cwd"), &cwd) == 0) named = cwd + "/" + named;
    }
    *root = CanonicalPath(named);
    return 0;
}

}  // namespace

std::vector<pid_t> ListProcessIds() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = strtol(entry->d_name, &end, 10);
        if (*entry->d_name && !*end && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool ReadProcessStartTime(pid_t pid, unsigned long long* startTime) {
    ProcessStat stat;
    if (!ReadProcessStat(pid, &stat)) return false;
    *startTime = stat.startTime;
    return true;
}

bool ProcessIsAlive(const ProcessIdentity& identity) {
    unsigned long long startTime = 0;
    return ReadProcessStartTime(identity.pid, &startTime) && startTime == identity.startTime;
}

int SignalProcess(const ProcessIdentity& identity, int signal) {
    if (identity.pid <= 0) return ESRCH;
    UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, identity.pid, 0)));
    if (!pidfd) return errno;
    if (!ProcessIsAlive(identity)) return ESRCH;
    if (syscall(SYS_pidfd_send_signal, pidfd.get(), signal, nullptr, 0) != 0) return errno;
    return 0;
}

DWORD FindMachineProcess(pid_t pid, ProcessIdentity* identity) {
    ProcessStat stat;
    if (!ReadProcessStat(pid, &stat)) return ERROR_INVALID_PARAMETER;
    ProcessIdentity found{pid, stat.startTime};
    if (ReadThreadGroupId(pid) != pid) return ERROR_INVALID_PARAMETER;
    // /proc/self/environ shows the environment at exec time; this process
    // may have changed WINCOMPAT_ROOT since, and is on its own machine anyway.
    if (pid != getpid()) {
        std::string root;
        int error = ReadProcessMachineRoot(pid, stat.kernelThread, &root);
        if (error == ENOENT || error == ESRCH) return ERROR_INVALID_PARAMETER;  // it just ended
        if (error) return Win32FromErrno(error);  // EACCES and EPERM: access denied
        if (root != CanonicalMachineRoot()) return ERROR_INVALID_PARAMETER;
        // The pid may have been reused while its environment was read.
        if (!ProcessIsAlive(found)) return ERROR_INVALID_PARAMETER;
    }
    *identity = found;
    return ERROR_SUCCESS;
}

bool ReadProcessVariable(pid_t pid, const std::string& name, std::string* value) {
    std::string environment;
    return ReadProcFile(ProcPath(pid, "environ"), &environment) == 0 &&
           FindVariable(environment, name + "=", value);
}

int ReadProcessExecutable(pid_t pid, std::string* path) {
    int error = ReadLink(ProcPath(pid, "exe"), path);
    if (error) return error;
    const size_t suffix = sizeof kDeletedSuffix - 1;
    if (path->size() > suffix &&
        path->compare(path->size() - suffix, suffix, kDeletedSuffix) == 0) {
        path->resize(path->size() - suffix);
    }
    return 0;
}

}  // namespace wincompat
