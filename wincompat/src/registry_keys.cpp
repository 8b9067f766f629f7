// Registry keys: RegOpenKeyExA, RegCreateKeyA/ExA, RegDeleteKeyA and
// RegCloseKey. Each call is one transaction; each returns its error and
// leaves the thread's last error alone, as Windows does.
#include <string>
#include <vector>

#include "database.h"
#include "registry_handles.h"
#include "registry_key_cache.h"
#include "registry_paths.h"
#include "registry_store.h"
#include "wincompat/errors.h"
#include "wincompat/registry.h"

namespace wincompat {
namespace {

constexpr REGSAM kMaximumAllowed = 0x02000000;

// The row of `names` below `base`, without writing anything. A path found
// before, with no commit to the database since, needs no transaction: the
// value read that usually follows is then the only one.
DWORD FindKey(const KeyRef& base, const std::vector<std::string>& names, long long* id) {
    DatabaseStamp stamp;
    const bool stamped = !names.empty() && ReadDatabaseStamp(&stamp);
    const std::string path = stamped ? KeyPathOf(base, names) : std::string();
    if (stamped && FindRememberedKey(stamp, path, id)) return ERROR_SUCCESS;
    const DWORD error = RunTransaction(false, [&](sqlite3* db) {
        long long start = 0;
        DWORD error = ResolveKeyRow(db, base, false, &start);
        if (error) return error;
        return FindKeyPath(db, start, names, id);
    });
    if (!error && stamped) RememberKey(stamp, path, *id);
    return error;
}

// The new key is published with the writes made through its handle, when
// that is closed.
DWORD CreateKey(const KeyRef& base, const std::vector<std::string>& names, long long* id,
                bool* created) {
    return RunTransaction(
        true,
        [&](sqlite3* db) {
            long long start = 0;
            DWORD error = ResolveKeyRow(db, base, true, &start);
            if (error) return error;
            return CreateKeyPath(db, start, names, id, created);
        },
        Publish::AtKeyClose);
}

// A key that the caller may delete: no subkeys, and not a hive's root.
DWORD DeleteKeyIfLeaf(const KeyRef& base, const std::vector<std::string>& names) {
    return RunTransaction(true, [&](sqlite3* db) {
        long long id = 0;
        DWORD error = ResolveKeyRow(db, base, false, &id);
        if (!error) error = FindKeyPath(db, id, names, &id);
        if (error) return error;
        bool hasSubkeys = false;
        error = HasSubkeys(db, id, &hasSubkeys);
        if (error) return error;
        if (hasSubkeys) return static_cast<DWORD>(ERROR_ACCESS_DENIED);
        return DeleteKeyRow(db, id);
    });
}

// A key opened below a predefined one may have the rights that the
// predefined key's KeyRef carries (looked up with it: no second look at the
// user); below an open handle, those of the hive.
LSTATUS NewHandle(HKEY parent, const KeyRef& base, long long id, REGSAM desired, PHKEY result) {
    KeyRef opened{base.hive, id, 0};
    DWORD error = IsPredefinedKey(parent) ? GrantKeyRights(base.access, desired, &opened.access)
                                          : GrantKeyAccess(base.hive, desired, &opened.access);
    if (error) return static_cast<LSTATUS>(error);
    *result = InsertKeyHandle(opened);
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace wincompat

using namespace wincompat;

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef base;
    std::vector<std::string> names;
    DWORD error = LookupKey(key, &base);
    if (!error) error = SplitKeyPath(subKey, &names);
    long long id = base.id;
    if (!error) error = FindKey(base, names, &id);
    if (error) return static_cast<LSTATUS>(error);
    // A hive's own root stays "the hive root" so that it is found by name
    // when used (it may not exist yet).
    if (names.empty()) id = base.id;
    return NewHandle(key, base, id, desired, result);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*className*/,
                        DWORD /*options*/, REGSAM desired, LPSECURITY_ATTRIBUTES /*security*/,
                        PHKEY result, LPDWORD disposition) {
    // Volatile keys are kept like the others: nothing here restarts.
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef base;
    std::vector<std::string> names;
    DWORD error = LookupKey(key, &base);
    if (!error) error = SplitKeyPath(subKey, &names);
    if (!error) error = CheckKeyNames(names);
    long long id = base.id;
    if (!error) error = FindKey(base, names, &id);
    bool created = false;
    if (error == ERROR_FILE_NOT_FOUND) {
        // Making a key needs the create right on the key it is made under.
        REGSAM granted = 0;
        if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        error = GrantKeyAccess(base.hive, desired, &granted);
        if (!error) error = CreateKey(base, names, &id, &created);
    }
    if (error) return static_cast<LSTATUS>(error);
    if (names.empty()) id = base.id;
    LSTATUS status = NewHandle(key, base, id, desired, result);
    if (status == ERROR_SUCCESS && disposition) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return status;
}

LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    // Without a subkey, the caller's own handle comes back, as on Windows.
    if (!subKey || !*subKey) {
        KeyRef base;
        DWORD error = LookupKey(key, &base);
        if (error) return static_cast<LSTATUS>(error);
        *result = key;
        return ERROR_SUCCESS;
    }
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kMaximumAllowed,
                           nullptr, result, nullptr);
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    KeyRef base;
    std::vector<std::string> names;
    DWORD error = LookupKey(key, &base);
    if (!error) error = SplitKeyPath(subKey, &names);
    if (error) return static_cast<LSTATUS>(error);
    // Deleting needs the delete right on the key itself; a hive's root is
    // never deleted. A key that is not there is reported as such first.
    REGSAM granted = 0;
    const bool allowed = names.empty()
                             ? base.id != kHiveRootId && (base.access & DELETE)
                             : GrantKeyAccess(base.hive, DELETE, &granted) == ERROR_SUCCESS;
    if (!allowed) {
        long long id = 0;
        error = FindKey(base, names, &id);
        return static_cast<LSTATUS>(error ? error : ERROR_ACCESS_DENIED);
    }
    return static_cast<LSTATUS>(DeleteKeyIfLeaf(base, names));
}

LSTATUS RegCloseKey(HKEY key) {
    if (IsPredefinedKey(key)) return ERROR_SUCCESS;
    if (!RemoveKeyHandle(key)) return ERROR_INVALID_HANDLE;
    PublishPendingChanges();
    return ERROR_SUCCESS;
}
