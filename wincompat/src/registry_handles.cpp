// The registry key handles of this process: a table from HKEY to the key's
// row and granted rights, shared by all threads.
#include "registry_handles.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "wincompat/errors.h"

namespace wincompat {
namespace {

constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kWow64Flags = KEY_WOW64_64KEY | KEY_WOW64_32KEY;
constexpr REGSAM kAllRights = KEY_ALL_ACCESS | SYNCHRONIZE;
constexpr REGSAM kReadRights = KEY_READ | SYNCHRONIZE;

std::mutex tableMutex;
std::unordered_map<uintptr_t, KeyRef> openKeys;  // guarded by tableMutex
// Handle values count up in steps of 4, as Windows' do, and are never
// reused: a closed handle stays invalid.
uintptr_t nextHandle = 0x1000;  // guarded by tableMutex

bool IsAdministrator() {
    return geteuid() == 0;
}

REGSAM MapGenericRights(REGSAM desired) {
    REGSAM mapped = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                                kMaximumAllowed | kWow64Flags);
    if (desired & GENERIC_READ) mapped |= KEY_READ;
    if (desired & GENERIC_WRITE) mapped |= KEY_WRITE;
    if (desired & GENERIC_EXECUTE) mapped |= KEY_EXECUTE;
    if (desired & GENERIC_ALL) mapped |= KEY_ALL_ACCESS;
    return mapped;
}

REGSAM RightsOf(HKEY hive) {
    return hive == HKEY_LOCAL_MACHINE && !IsAdministrator() ? kReadRights : kAllRights;
}

}  // namespace

bool IsPredefinedKey(HKEY key) {
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER;
}

DWORD GrantKeyAccess(HKEY hive, REGSAM desired, REGSAM* granted) {
    return GrantKeyRights(RightsOf(hive), desired, granted);
}

DWORD GrantKeyRights(REGSAM allowed, REGSAM desired, REGSAM* granted) {
    const REGSAM mapped = MapGenericRights(desired);
    if (desired & kMaximumAllowed) {
        *granted = allowed;
        return ERROR_SUCCESS;
    }
    if (mapped & ~allowed) return ERROR_ACCESS_DENIED;
    *granted = mapped;
    return ERROR_SUCCESS;
}

DWORD LookupKey(HKEY key, KeyRef* ref) {
    if (IsPredefinedKey(key)) {
        *ref = KeyRef{key, kHiveRootId, RightsOf(key)};
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(tableMutex);
    auto found = openKeys.find(reinterpret_cast<uintptr_t>(key));
    if (found == openKeys.end()) return ERROR_INVALID_HANDLE;
    *ref = found->second;
    return ERROR_SUCCESS;
}

HKEY InsertKeyHandle(const KeyRef& ref) {
    std::lock_guard<std::mutex> lock(tableMutex);
    const uintptr_t value = nextHandle;
    nextHandle += 4;
    openKeys.emplace(value, ref);
    return reinterpret_cast<HKEY>(value);
}

bool RemoveKeyHandle(HKEY key) {
    std::lock_guard<std::mutex> lock(tableMutex);
    return openKeys.erase(reinterpret_cast<uintptr_t>(key)) == 1;
}

}  // namespace wincompat
