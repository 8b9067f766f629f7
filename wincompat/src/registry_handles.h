// Internal: the process's table of registry key handles (HKEY) and the
// access rights that each one was granted.
#pragma once

#include "wincompat/registry.h"

namespace wincompat {

// The row id that stands for a hive's root: the row is found (or made) by
// name when the key is used, so that opening a hive never needs to write.
constexpr long long kHiveRootId = 0;

// What an HKEY names.
struct KeyRef {
    HKEY hive = nullptr;         // HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    long long id = kHiveRootId;  // reg_keys row, or kHiveRootId
    REGSAM access = 0;           // rights granted when it was opened
};

// The key that `key` names: a predefined hive (with the rights its caller
// has now) or an open handle. ERROR_INVALID_HANDLE for anything else.
DWORD LookupKey(HKEY key, KeyRef* ref);

HKEY InsertKeyHandle(const KeyRef& ref);

// Closes an open handle; false when `key` is not one.
bool RemoveKeyHandle(HKEY key);

bool IsPredefinedKey(HKEY key);

// The rights granted on a key of `hive` for `desired` (generic rights
// mapped, MAXIMUM_ALLOWED honoured). Only the administrator (effective user
// id 0) may change HKEY_LOCAL_MACHINE: asking for more gives
// ERROR_ACCESS_DENIED.
DWORD GrantKeyAccess(HKEY hive, REGSAM desired, REGSAM* granted);

// The same against rights already looked up: those that a predefined key's
// KeyRef carries, which are all that its caller may have.
DWORD GrantKeyRights(REGSAM allowed, REGSAM desired, REGSAM* granted);

}  // namespace wincompat
