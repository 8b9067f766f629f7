// Whom a DACL lets change a file or directory (see dacl_rights.h).
#include "platform/windows/dacl_rights.h"

#include <sddl.h>

#include <utility>

namespace {

constexpr char kTrustedInstaller[] =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

enum class AceMeaning { Allows, AllowsNothing, Unknown };

// Where an allowing ACE keeps its mask and its SID. The callback kinds carry
// their condition after the SID; a condition may not hold, but it may, so
// they allow as the plain kinds do. The object kinds carry one or two GUIDs
// before the SID, as their flags say.
AceMeaning ReadAce(const ACE_HEADER* header, ACCESS_MASK* mask, PSID* sid) {
    switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
            *mask = ace->Mask;
            *sid = const_cast<DWORD*>(&ace->SidStart);
            return AceMeaning::Allows;
        }
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
            const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(header);
            const BYTE* at = reinterpret_cast<const BYTE*>(&ace->ObjectType);
            if (ace->Flags & ACE_OBJECT_TYPE_PRESENT) at += sizeof(GUID);
            if (ace->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) at += sizeof(GUID);
            *mask = ace->Mask;
            *sid = const_cast<BYTE*>(at);
            return AceMeaning::Allows;
        }
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_ACE_TYPE:
        case SYSTEM_ALARM_ACE_TYPE:
        case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_CALLBACK_ACE_TYPE:
        case SYSTEM_ALARM_CALLBACK_ACE_TYPE:
        case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
            return AceMeaning::AllowsNothing;
        default:  // a compound ACE, or a kind newer than this check
            return AceMeaning::Unknown;
    }
}

// The SID lies whole inside the ACE.
bool SidFits(const ACE_HEADER* header, PSID sid) {
    const BYTE* end = reinterpret_cast<const BYTE*>(header) + header->AceSize;
    const BYTE* start = static_cast<const BYTE*>(sid);
    if (start + 8 > end || !IsValidSid(sid)) return false;
    return start + GetLengthSid(sid) <= end;
}

}  // namespace

bool IsMachinesOwn(PSID sid) {
    if (IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid) ||
        IsWellKnown(sid, WinCreatorOwnerSid)) {
        return true;
    }
    PSID trustedInstaller = nullptr;
    if (!ConvertStringSidToSidA(kTrustedInstaller, &trustedInstaller)) return false;
    const bool same = EqualSid(sid, trustedInstaller);
    LocalFree(trustedInstaller);
    return same;
}

bool DaclGrantsOthers(const ACL* dacl, ACCESS_MASK rights, bool inherited) {
    if (!dacl) return true;  // no DACL: everyone may do everything
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(const_cast<ACL*>(dacl), index, &ace)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if ((header->AceFlags & INHERIT_ONLY_ACE) && !inherited) continue;
        ACCESS_MASK mask = 0;
        PSID sid = nullptr;
        const AceMeaning meaning = ReadAce(header, &mask, &sid);
        if (meaning == AceMeaning::AllowsNothing) continue;
        if (meaning == AceMeaning::Unknown || !SidFits(header, sid)) return true;
        // OWNER RIGHTS stand for the owner, which is checked on its own.
        if ((mask & rights) && !IsMachinesOwn(sid) && !IsWellKnown(sid, WinCreatorOwnerRightsSid)) {
            return true;
        }
    }
    return false;
}

bool BuildProgramDacl(ACL* acl, DWORD size) {
    const std::pair<WELL_KNOWN_SID_TYPE, ACCESS_MASK> entries[] = {
        {WinLocalSystemSid, FILE_ALL_ACCESS},
        {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
        {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE},
    };
    if (!InitializeAcl(acl, size, ACL_REVISION)) return false;
    for (const auto& [account, rights] : entries) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD sidSize = sizeof sid;
        if (!CreateWellKnownSid(account, nullptr, sid, &sidSize) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, rights, sid)) {
            return false;
        }
    }
    return true;
}
