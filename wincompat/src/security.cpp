// Security identifiers, group membership and process tokens (advapi32). The
// built-in Administrators group (S-1-5-32-544) has the effective user id 0 as
// its one member; no other group is modelled.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "last_error.h"
#include "process_handle.h"
#include "token.h"
#include "wincompat/process.h"
#include "wincompat/security.h"

using namespace wincompat;

namespace {

constexpr BYTE kSidRevision = 1;
constexpr BYTE kMaxSubAuthorities = 15;  // what a SID can hold
constexpr BYTE kMaxAllocatedSubAuthorities = 8;

// A SID laid out as Windows lays it out: revision, count, authority, then the
// sub-authorities.
struct Sid {
    BYTE revision;
    BYTE subAuthorityCount;
    SID_IDENTIFIER_AUTHORITY authority;
    DWORD subAuthority[1];  // subAuthorityCount of them
};

bool IsValidSid(const Sid* sid) {
    return sid && sid->revision == kSidRevision && sid->subAuthorityCount <= kMaxSubAuthorities;
}

bool IsAdministratorsGroup(const Sid* sid) {
    static const BYTE ntAuthority[6] = {0, 0, 0, 0, 0, 5};
    return sid->subAuthorityCount == 2 && memcmp(sid->authority.Value, ntAuthority, 6) == 0 &&
           sid->subAuthority[0] == SECURITY_BUILTIN_DOMAIN_RID &&
           sid->subAuthority[1] == DOMAIN_ALIAS_RID_ADMINS;
}

}  // namespace

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount,
                              DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4,
                              DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
    if (!authority || !sid) return FailWith(ERROR_NOACCESS);
    if (subAuthorityCount > kMaxAllocatedSubAuthorities) return FailWith(ERROR_INVALID_SID);
    const DWORD subs[kMaxAllocatedSubAuthorities] = {sub0, sub1, sub2, sub3,
                                                     sub4, sub5, sub6, sub7};
    const size_t size = offsetof(Sid, subAuthority) + subAuthorityCount * sizeof(DWORD);
    Sid* made = static_cast<Sid*>(calloc(1, size < sizeof(Sid) ? sizeof(Sid) : size));
    if (!made) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    made->revision = kSidRevision;
    made->subAuthorityCount = subAuthorityCount;
    made->authority = *authority;
    memcpy(made->subAuthority, subs, subAuthorityCount * sizeof(DWORD));
    *sid = made;
    return TRUE;
}

void* FreeSid(PSID sid) {
    free(sid);
    return nullptr;
}

BOOL CheckTokenMembership(HANDLE token, PSID sid, PBOOL isMember) {
    if (token) {
        // The tokens handed out here are primary tokens; Windows asks for an
        // impersonation token.
        if (!LookupHandle<TokenObject>(token)) return FailWith(ERROR_INVALID_HANDLE);
        return FailWith(ERROR_NO_IMPERSONATION_TOKEN);
    }
    const Sid* group = static_cast<const Sid*>(sid);
    if (!IsValidSid(group)) return FailWith(ERROR_INVALID_SID);
    if (!isMember) return FailWith(ERROR_NOACCESS);
    *isMember = IsAdministratorsGroup(group) && geteuid() == 0;
    return TRUE;
}

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token) {
    if (!token) return FailWith(ERROR_NOACCESS);
    ProcessIdentity identity;
    DWORD access = 0;
    DWORD error = ResolveProcessHandle(process, &identity, &access);
    if (error != ERROR_SUCCESS) return FailWith(error);
    if (!(access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION))) {
        return FailWith(ERROR_ACCESS_DENIED);
    }
    // Only this process's own credentials can be adjusted from here; another
    // process's token is out of reach.
    if (identity.pid != getpid()) return FailWith(ERROR_ACCESS_DENIED);
    auto object = std::make_shared<TokenObject>();
    object->access = desiredAccess;
    *token = InsertHandle(object);
    return TRUE;
}
