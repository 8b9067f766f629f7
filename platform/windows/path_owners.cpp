// IsPathChangeableByOthersA on Windows: who owns a path and each directory
// above it, and whom their DACLs let change it (dacl_rights.h).
// Administrators, SYSTEM and TrustedInstaller are the machine's own; anyone
// else who owns a part or is granted a right that changes it (writing into
// the named directory, or removing, renaming or re-permitting any part), by
// an ACE of any allowing kind (inherit-only ones of the named directory
// included), makes the path changeable.
#include "platform/win32.h"  // first: the Windows headers below need windows.h

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/windows/dacl_rights.h"

namespace {

// Rights that change the named directory or what is in it.
constexpr ACCESS_MASK kChangesNamed = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;
// Rights on a directory above it that change the path: removing or renaming
// what is in it, or taking it over. Adding new names there does not.
constexpr ACCESS_MASK kChangesAbove =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

enum class PartState { Missing, Safe, Changeable };

// `named`: the part that was named itself, whose inherit-only ACEs what the
// program makes in it takes.
PartState LookAt(const std::string& part, bool named) {
    const ACCESS_MASK rights = named ? kChangesNamed : kChangesAbove;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoA(
        part.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PartState::Missing;
    // A part whose owner and DACL cannot be read is not known to be safe.
    if (error != ERROR_SUCCESS) return PartState::Changeable;
    const bool changeable =
        !owner || !IsMachinesOwn(owner) || DaclGrantsOthers(dacl, rights, named);
    LocalFree(descriptor);
    return changeable ? PartState::Changeable : PartState::Safe;
}

// The path and every directory above it, the named part first.
bool AnyPartChangeable(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    bool named = true;
    for (;;) {
        std::string part = path;
        if (part.size() == 2 && part[1] == ':') part += '\\';  // "C:" is the current directory
        if (LookAt(part, named) == PartState::Changeable) {
            return true;
        }
        named = false;
        const size_t separator = path.find_last_of("\\/");
        if (separator == std::string::npos || separator == 0) return false;
        // "\\server\share" and "\\?\" prefixes end the walk at their root.
        if (path.compare(0, 2, "\\\\") == 0 && path.find_first_of("\\/", 2) >= separator) {
            return false;
        }
        path.resize(separator);
    }
}

// Where the path leads once its links are followed ("" when it cannot be
// opened).
std::string ResolvedPath(LPCSTR path) {
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    char resolved[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(handle, resolved, sizeof resolved,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= sizeof resolved) return std::string();
    std::string result(resolved, length);
    if (result.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + result.substr(8);
    if (result.compare(0, 4, "\\\\?\\") == 0) return result.substr(4);
    return result;
}

}  // namespace

BOOL IsPathChangeableByOthersA(LPCSTR path) {
    if (!path || !*path) return FALSE;
    if (AnyPartChangeable(path)) return TRUE;
    const std::string resolved = ResolvedPath(path);
    return !resolved.empty() && AnyPartChangeable(resolved);
}
