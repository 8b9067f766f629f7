// Token privileges (advapi32) over Linux capabilities. Each privilege that a
// Linux process can hold is one capability; it is held when the capability is
// in the permitted set and enabled when it is also in the effective set.
//
// Windows adjusts a token for the whole process; capabilities belong to a
// thread, so privileges are enabled on the calling thread (and inherited by
// the processes it starts). The setup program does all of this on one thread.
#include <strings.h>
#include <sys/capability.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "last_error.h"
#include "token.h"
#include "wincompat/security.h"

using namespace wincompat;

namespace {

struct Privilege {
    const char* name;
    DWORD luid;  // Windows' well-known value for the privilege
    cap_value_t capability;
};

const Privilege kPrivileges[] = {
    {"SeLockMemoryPrivilege", 4, CAP_IPC_LOCK},
    {"SeSecurityPrivilege", 8, CAP_AUDIT_CONTROL},
    {"SeTakeOwnershipPrivilege", 9, CAP_FOWNER},
    {"SeLoadDriverPrivilege", 10, CAP_SYS_MODULE},
    {"SeSystemtimePrivilege", 12, CAP_SYS_TIME},
    {"SeProfileSingleProcessPrivilege", 13, CAP_PERFMON},
    {"SeIncreaseBasePriorityPrivilege", 14, CAP_SYS_NICE},
    {"SeBackupPrivilege", 17, CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", 18, CAP_DAC_OVERRIDE},
    {"SeShutdownPrivilege", 19, CAP_SYS_BOOT},
    {"SeDebugPrivilege", 20, CAP_SYS_PTRACE},
    {"SeSystemEnvironmentPrivilege", 22, CAP_SYS_ADMIN},
};

const Privilege* FindPrivilege(const LUID& luid) {
    if (luid.HighPart != 0) return nullptr;
    for (const Privilege& privilege : kPrivileges) {
        if (privilege.luid == luid.LowPart) return &privilege;
    }
    return nullptr;
}

// True for the local machine: no name, an empty one, or this host's own.
bool IsLocalSystemName(const char* systemName) {
    if (!systemName || !*systemName) return true;
    while (*systemName == '\\') ++systemName;
    char host[256] = {};
    return gethostname(host, sizeof host - 1) == 0 && strcasecmp(host, systemName) == 0;
}

bool HasFlag(cap_t caps, cap_value_t capability, cap_flag_t set) {
    cap_flag_value_t value = CAP_CLEAR;
    return cap_get_flag(caps, capability, set, &value) == 0 && value == CAP_SET;
}

// One privilege whose state a request changes.
struct Change {
    const Privilege* privilege;
    bool wasEnabled;
    bool enable;
    bool remove;  // SE_PRIVILEGE_REMOVED: gone from the token for good
};

struct Request {
    std::vector<Change> changes;
    bool notAllAssigned = false;  // some privilege is not held by the token
};

Request PlanRequest(cap_t caps, BOOL disableAll, const TOKEN_PRIVILEGES* newState) {
    Request request;
    if (disableAll) {
        for (const Privilege& privilege : kPrivileges) {
            if (HasFlag(caps, privilege.capability, CAP_EFFECTIVE)) {
                request.changes.push_back({&privilege, true, false, false});
            }
        }
        return request;
    }
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
        const Privilege* privilege = FindPrivilege(entry.Luid);
        if (!privilege || !HasFlag(caps, privilege->capability, CAP_PERMITTED)) {
            request.notAllAssigned = true;
            continue;
        }
        const bool wasEnabled = HasFlag(caps, privilege->capability, CAP_EFFECTIVE);
        const bool remove = entry.Attributes & SE_PRIVILEGE_REMOVED;
        const bool enable = !remove && (entry.Attributes & SE_PRIVILEGE_ENABLED);
        if (remove || enable != wasEnabled) {
            request.changes.push_back({privilege, wasEnabled, enable, remove});
        }
    }
    return request;
}

// Applies the changes to the calling thread's capabilities. Returns 0 or an
// errno value.
int ApplyRequest(cap_t caps, const Request& request) {
    for (const Change& change : request.changes) {
        cap_value_t capability = change.privilege->capability;
        cap_set_flag(caps, CAP_EFFECTIVE, 1, &capability, change.enable ? CAP_SET : CAP_CLEAR);
        if (change.remove) cap_set_flag(caps, CAP_PERMITTED, 1, &capability, CAP_CLEAR);
    }
    if (request.changes.empty()) return 0;
    return cap_set_proc(caps) == 0 ? 0 : errno;
}

DWORD PreviousStateSize(const Request& request) {
    const size_t size = offsetof(TOKEN_PRIVILEGES, Privileges) +
                        request.changes.size() * sizeof(LUID_AND_ATTRIBUTES);
    return static_cast<DWORD>(size < sizeof(TOKEN_PRIVILEGES) ? sizeof(TOKEN_PRIVILEGES) : size);
}

void FillPreviousState(const Request& request, TOKEN_PRIVILEGES* previous) {
    previous->PrivilegeCount = static_cast<DWORD>(request.changes.size());
    for (size_t i = 0; i < request.changes.size(); ++i) {
        previous->Privileges[i].Luid = LUID{request.changes[i].privilege->luid, 0};
        previous->Privileges[i].Attributes =
            request.changes[i].wasEnabled ? SE_PRIVILEGE_ENABLED : 0;
    }
}

class Capabilities {
  public:
    Capabilities() : caps_(cap_get_proc()) {}
    ~Capabilities() {
        if (caps_) cap_free(caps_);
    }
    Capabilities(const Capabilities&) = delete;
    Capabilities& operator=(const Capabilities&) = delete;
    cap_t get() const { return caps_; }

  private:
    cap_t caps_;
};

}  // namespace

BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
    if (!name || !luid) return FailWith(ERROR_NOACCESS);
    if (!IsLocalSystemName(systemName)) return FailWith(RPC_S_SERVER_UNAVAILABLE);
    for (const Privilege& privilege : kPrivileges) {
        if (strcasecmp(privilege.name, name) == 0) {
            *luid = LUID{privilege.luid, 0};
            return TRUE;
        }
    }
    return FailWith(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState,
                           DWORD bufferLength, PTOKEN_PRIVILEGES previousState,
                           LPDWORD returnLength) {
    auto object = LookupHandle<TokenObject>(token);
    if (!object) return FailWith(ERROR_INVALID_HANDLE);
    if (!(object->access & TOKEN_ADJUST_PRIVILEGES)) return FailWith(ERROR_ACCESS_DENIED);
    if (previousState && !(object->access & TOKEN_QUERY)) return FailWith(ERROR_ACCESS_DENIED);
    if (!disableAll && !newState) return FailWith(ERROR_INVALID_PARAMETER);
    if (previousState && !returnLength) return FailWith(ERROR_NOACCESS);

    Capabilities caps;
    if (!caps.get()) return FailWithErrno(errno);
    const Request request = PlanRequest(caps.get(), disableAll, newState);
    if (previousState) {
        // Nothing changes when the previous state does not fit.
        *returnLength = PreviousStateSize(request);
        if (bufferLength < *returnLength) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    int error = ApplyRequest(caps.get(), request);
    if (error) return FailWithErrno(error);
    if (previousState) FillPreviousState(request, previousState);
    // Success sets the last error either way, as Windows does: a caller
    // learns from it whether every privilege was held.
    SetLastError(request.notAllAssigned ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}
