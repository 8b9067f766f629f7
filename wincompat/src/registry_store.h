// Internal: the registry's rows in the machine database (reg_keys and
// reg_values). Every function runs inside the caller's transaction and
// returns a Windows error code.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "registry_handles.h"

namespace wincompat {

// The row id of a hive whose root row does not exist yet: no row has it as
// parent, so such a hive reads as empty.
constexpr long long kAbsentKey = -1;

// The row that `ref` names. A hive root is found by name, and made when
// `create` is set (else it is kAbsentKey when missing). A key deleted since
// its handle was opened gives ERROR_KEY_DELETED.
DWORD ResolveKeyRow(sqlite3* db, const KeyRef& ref, bool create, long long* id);

// Follows `names` down from `start`; ERROR_FILE_NOT_FOUND when one is missing.
DWORD FindKeyPath(sqlite3* db, long long start, const std::vector<std::string>& names,
                  long long* id);

// Follows `names` down from `start`, making the keys that are missing;
// `created` tells whether the last one was made.
DWORD CreateKeyPath(sqlite3* db, long long start, const std::vector<std::string>& names,
                    long long* id, bool* created);

DWORD HasSubkeys(sqlite3* db, long long id, bool* has);

// Removes a key row and its values.
DWORD DeleteKeyRow(sqlite3* db, long long id);

// The name of the `index`th subkey in name order; ERROR_NO_MORE_ITEMS past the end.
DWORD SubkeyNameAt(sqlite3* db, long long id, DWORD index, std::string* name);

// A value as stored; `data` points into the row and lives only during the call
// that hands it out.
struct ValueView {
    const char* name;
    DWORD nameLength;
    DWORD type;
    const void* data;
    DWORD size;
};
using ValueVisitor = std::function<DWORD(const ValueView&)>;

// Hands the value named `name` (any case) to `visit`; ERROR_FILE_NOT_FOUND
// when there is none. Returns what `visit` returns.
DWORD ReadValue(sqlite3* db, long long key, const char* name, const ValueVisitor& visit);

// Hands the `index`th value in creation order to `visit`; ERROR_NO_MORE_ITEMS
// past the end.
DWORD ReadValueAt(sqlite3* db, long long key, DWORD index, const ValueVisitor& visit);

// Sets a value. A new one goes after the others; one that exists keeps its
// place and the case of its name, as on Windows.
DWORD WriteValue(sqlite3* db, long long key, const char* name, DWORD type, const BYTE* data,
                 DWORD size);

// ERROR_FILE_NOT_FOUND when there is no such value.
DWORD DeleteValue(sqlite3* db, long long key, const char* name);

// The sizes that RegQueryInfoKeyA reports: name lengths in characters
// without the terminator, data sizes in bytes.
struct KeyCounts {
    DWORD subkeys = 0;
    DWORD maxSubkeyLength = 0;
    DWORD values = 0;
    DWORD maxValueNameLength = 0;
    DWORD maxValueSize = 0;
};
DWORD CountKeyContents(sqlite3* db, long long id, KeyCounts* counts);

}  // namespace wincompat
