// Walking the registry: RegEnumKeyExA (subkeys in name order),
// RegEnumValueA (values in creation order) and RegQueryInfoKeyA. Keys carry
// no class and no recorded write time here: both come back empty.
#include <string>

#include "database.h"
#include "registry_copy.h"
#include "registry_handles.h"
#include "registry_store.h"
#include "wincompat/errors.h"
#include "wincompat/registry.h"

using namespace wincompat;

namespace {

void ClearWriteTime(PFILETIME time) {
    if (time) *time = FILETIME{0, 0};
}

void ClearClass(LPSTR className, LPDWORD classSize) {
    if (className && classSize && *classSize) *className = '\0';
    if (classSize) *classSize = 0;
}

// Runs `work` on the row that `key` names, after checking that the handle
// holds `right`.
template <class Work>
LSTATUS WithKeyRow(HKEY key, REGSAM right, Work work) {
    KeyRef ref;
    DWORD error = LookupKey(key, &ref);
    if (error) return static_cast<LSTATUS>(error);
    if (!(ref.access & right)) return ERROR_ACCESS_DENIED;
    return static_cast<LSTATUS>(RunTransaction(false, [&](sqlite3* db) {
        long long id = 0;
        DWORD error = ResolveKeyRow(db, ref, false, &id);
        if (error) return error;
        return work(db, id);
    }));
}

}  // namespace

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD /*reserved*/,
                      LPSTR className, LPDWORD classSize, PFILETIME lastWrite) {
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    return WithKeyRow(key, KEY_ENUMERATE_SUB_KEYS, [&](sqlite3* db, long long id) {
        std::string found;
        DWORD error = SubkeyNameAt(db, id, index, &found);
        if (error) return error;
        error = CopyNameOut(found.data(), static_cast<DWORD>(found.size()), name, nameSize);
        if (error) return error;
        ClearClass(className, classSize);
        ClearWriteTime(lastWrite);
        return static_cast<DWORD>(ERROR_SUCCESS);
    });
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (!valueName || !valueNameSize || reserved || (data && !dataSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    return WithKeyRow(key, KEY_QUERY_VALUE, [&](sqlite3* db, long long id) {
        return ReadValueAt(db, id, index, [&](const ValueView& value) {
            DWORD error = CopyNameOut(value.name, value.nameLength, valueName, valueNameSize);
            if (error) return error;
            if (type) *type = value.type;
            return CopyDataOut(value.data, value.size, data, dataSize);
        });
    });
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD /*reserved*/,
                         LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                         LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                         PFILETIME lastWriteTime) {
    return WithKeyRow(key, KEY_QUERY_VALUE, [&](sqlite3* db, long long id) {
        KeyCounts counts;
        DWORD error = CountKeyContents(db, id, &counts);
        if (error) return error;
        ClearClass(className, classSize);
        if (subKeys) *subKeys = counts.subkeys;
        if (maxSubKeyLen) *maxSubKeyLen = counts.maxSubkeyLength;
        if (maxClassLen) *maxClassLen = 0;
        if (values) *values = counts.values;
        if (maxValueNameLen) *maxValueNameLen = counts.maxValueNameLength;
        if (maxValueLen) *maxValueLen = counts.maxValueSize;
        if (securityDescriptor) *securityDescriptor = 0;
        ClearWriteTime(lastWriteTime);
        return static_cast<DWORD>(ERROR_SUCCESS);
    });
}
