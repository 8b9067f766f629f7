// Registry values: RegSetValueExA, RegQueryValueExA and RegDeleteValueA. A
// null or empty name is the key's default value. Data is kept exactly as
// given (a string's size is the caller's, terminator included).
#include "database.h"
#include "registry_copy.h"
#include "registry_handles.h"
#include "registry_paths.h"
#include "registry_store.h"
#include "wincompat/errors.h"
#include "wincompat/registry.h"

using namespace wincompat;

namespace {

// Writes through an open key are published when it is closed, together;
// a predefined key is never closed.
Publish PublishWith(HKEY key) {
    return IsPredefinedKey(key) ? Publish::Now : Publish::AtKeyClose;
}

}  // namespace

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                       DWORD size) {
    KeyRef ref;
    DWORD error = LookupKey(key, &ref);
    if (error) return static_cast<LSTATUS>(error);
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size) return ERROR_NOACCESS;
    if (CheckValueName(valueName)) return ERROR_INVALID_PARAMETER;
    return static_cast<LSTATUS>(RunTransaction(
        true,
        [&](sqlite3* db) {
            long long id = 0;
            DWORD error = ResolveKeyRow(db, ref, true, &id);
            if (error) return error;
            return WriteValue(db, id, valueName, type, data, size);
        },
        PublishWith(key)));
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
    KeyRef ref;
    DWORD error = LookupKey(key, &ref);
    if (error) return static_cast<LSTATUS>(error);
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    return static_cast<LSTATUS>(RunTransaction(false, [&](sqlite3* db) {
        long long id = 0;
        DWORD error = ResolveKeyRow(db, ref, false, &id);
        if (error) return error;
        return ReadValue(db, id, valueName, [&](const ValueView& value) {
            if (type) *type = value.type;
            return CopyDataOut(value.data, value.size, data, size);
        });
    }));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    KeyRef ref;
    DWORD error = LookupKey(key, &ref);
    if (error) return static_cast<LSTATUS>(error);
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return static_cast<LSTATUS>(RunTransaction(
        true,
        [&](sqlite3* db) {
            long long id = 0;
            DWORD error = ResolveKeyRow(db, ref, false, &id);
            if (error) return error;
            return DeleteValue(db, id, valueName);
        },
        PublishWith(key)));
}
