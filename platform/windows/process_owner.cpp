// A process's owner from its token (see process_owner.h).
#include "platform/windows/process_owner.h"

#include <memory>

namespace windows_calls {
namespace {

// A token's information of class `kind`, in a buffer of its own; null when
// it cannot be read.
std::unique_ptr<BYTE[]> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    // This first call has no buffer and is expected to fail; what counts is the size it leaves,
    // and a size still zero means the token gave no answer.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return nullptr;
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!GetTokenInformation(token, kind, buffer.get(), size, &size)) return nullptr;
    return buffer;
}

bool IsLocalSystem(HANDLE token) {
    const auto user = TokenInformation(token, TokenUser);
    return user &&
           IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, WinLocalSystemSid);
}

bool HasAdministratorsEnabled(HANDLE token) {
    const auto groups = TokenInformation(token, TokenGroups);
    if (!groups) return false;
    // The entries' Sid pointers lead into the same buffer, so groups must outlive the loop.
    const auto* list = reinterpret_cast<TOKEN_GROUPS*>(groups.get());
    for (DWORD i = 0; i < list->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = list->Groups[i];
        // Finding the group's SID is not enough: without the attribute test, a filtered
        // administrator's token would pass too.
        if ((group.Attributes & SE_GROUP_ENABLED) &&
            IsWellKnownSid(group.Sid, WinBuiltinAdministratorsSid)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ProcessRunsAsAdministrator(DWORD pid) {
    // Limited query access is the least that OpenProcessToken accepts, and Windows grants it for
    // more processes than full query access.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    const bool administrator = ProcessHandleRunsAsAdministrator(process);
    CloseHandle(process);
    return administrator;
}

bool ProcessHandleRunsAsAdministrator(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
    // A user or group list that cannot be read counts as a no.
    const bool administrator = IsLocalSystem(token) || HasAdministratorsEnabled(token);
    CloseHandle(token);
    return administrator;
}

}  // namespace windows_calls
