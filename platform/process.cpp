// Administrator, privilege and process helpers.
#include "platform/process.h"

#include <wx/defs.h>
#include <wx/wxcrt.h>

#include "platform/process_end.h"
#include "platform/win32.h"

namespace {

// The five privileges, in the order in which they are enabled, with the text
// that reports each one that cannot be.
struct PrivilegeStep {
    const char* name;
    const char* failureText;
};

const PrivilegeStep privilegeSteps[] = {
    {"SeDebugPrivilege", "Could not enable SeDebugPrivilege"},
    {"SeLoadDriverPrivilege", "Could not enable SeLoadDriverPrivilege"},
    {"SeSecurityPrivilege", "Could not enable SeSecurityPrivilege"},
    {"SeProfileSingleProcessPrivilege", "Could not enable SeProfileSingleProcessPrivilege"},
    {"SeSystemEnvironmentPrivilege", "Could not enable SeSystemEnvironmentPrivilege"},
};

enum class EnableResult { Enabled, LookupFailed, NotHeld };

// Asks for one privilege on its own. A request that fails outright counts as
// one the account does not hold.
EnableResult EnablePrivilege(HANDLE token, const char* name) {
    TOKEN_PRIVILEGES request;
    request.PrivilegeCount = 1;
    if (!LookupPrivilegeValueA(nullptr, name, &request.Privileges[0].Luid)) {
        return EnableResult::LookupFailed;
    }
    request.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!AdjustTokenPrivileges(token, FALSE, &request, sizeof request, nullptr, nullptr)) {
        return EnableResult::NotHeld;
    }
    // The request is accepted even for a privilege that the account does not
    // hold; the last error tells.
    return GetLastError() == ERROR_SUCCESS ? EnableResult::Enabled : EnableResult::NotHeld;
}

// Whether a process's name begins with `name`, ignoring letter case.
bool NameMatches(const char* processName, const char* name) {
    return wxStrnicmp(processName, name, wxStrlen(name)) == 0;
}

enum class ScanAction { FindFirst, KillAll };

// Walks this machine's processes; returns 1 when FindFirst met a match.
int ScanProcesses(const char* name, ScanAction action) {
    if (!name || !*name) return 0;  // an empty name matches nothing
    DWORD processIds[1024];
    DWORD bytesReturned = 0;
    if (!EnumProcesses(processIds, sizeof processIds, &bytesReturned)) return 0;
    const DWORD count = bytesReturned / sizeof(DWORD);
    for (DWORD i = 0; i < count; ++i) {
        char processName[MAX_PATH] = "<unknown>";
        HANDLE process = OpenProcess(
            PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | kProcessEndAccess, FALSE,
            processIds[i]);
        // A process that cannot be opened is never compared.
        if (process) {
            HMODULE module;
            DWORD bytesNeeded = 0;
            if (EnumProcessModules(process, &module, sizeof module, &bytesNeeded)) {
                GetModuleBaseNameA(process, module, processName, sizeof processName);
            }
            if (NameMatches(processName, name)) {
                if (action == ScanAction::FindFirst) {
                    CloseHandle(process);
                    return 1;
                }
                EndProcessIfStillRunning(process, processIds[i]);
            }
        }
        CloseHandle(process);
    }
    return 0;
}

}  // namespace

int IsWow64() {
    FARPROC found = GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process");
    // Through void(*)(), which converts to any function type without a
    // warning about incompatible types.
    using IsWow64ProcessCall = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto isWow64Process = reinterpret_cast<IsWow64ProcessCall>(reinterpret_cast<void (*)()>(found));
    BOOL wow64 = FALSE;
    if (isWow64Process) isWow64Process(GetCurrentProcess(), &wow64);
    return wow64;
}

bool IsSystem64Bit() {
    return IsWow64() || sizeof(void*) == 8;
}

int IsUserAdmin() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administratorsGroup = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administratorsGroup)) {
        return 0;
    }
    BOOL isMember = FALSE;
    if (!CheckTokenMembership(nullptr, administratorsGroup, &isMember)) isMember = FALSE;
    FreeSid(administratorsGroup);
    return isMember;
}

int EnablePrivileges(char* buffer, int limit) {
    if (limit < 1) return 0;
    buffer[0] = '\0';
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return 0;
    }
    int result = 1;
    for (const PrivilegeStep& step : privilegeSteps) {
        EnableResult enabled = EnablePrivilege(token, step.name);
        if (enabled == EnableResult::Enabled) continue;
        // Up to `limit` bytes, zero-filled after the text; a text that fills
        // them all stays unterminated.
        if (enabled == EnableResult::NotHeld) wxStrncpy(buffer, step.failureText, limit);
        result = 0;
        break;
    }
    // The privileges stay enabled for the rest of the process's life.
    CloseHandle(token);
    return result;
}

int IsProcessRunning(const char* name) {
    return ScanProcesses(name, ScanAction::FindFirst);
}

void KillProcessesByName(const char* name) {
    ScanProcesses(name, ScanAction::KillAll);
}
