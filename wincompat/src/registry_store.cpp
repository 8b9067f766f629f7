// The registry's rows: keys as a tree in reg_keys (a hive root has parent
// 0), values in reg_values in creation order. All statements are kept
// prepared, since every registry call runs a few of them.
#include "registry_store.h"

#include <unistd.h>

#include "database.h"
#include "registry_paths.h"
#include "wincompat/errors.h"

namespace wincompat {
namespace {

// The root row's name for a hive: "HKLM", or "HKCU\<uid>" for the current
// user's hive, one per effective user id.
std::string HiveRootName(HKEY hive) {
    if (hive == HKEY_LOCAL_MACHINE) return "HKLM";
    return "HKCU\\" + std::to_string(geteuid());
}

// The error for a step that did not give what was asked.
DWORD StepError(int rc) {
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Win32FromSqlite(rc);
}

DWORD FindChild(sqlite3* db, long long parent, const std::string& name, long long* id) {
    Statement find(db, "SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2", kPersistent);
    find.bind(1, parent).bind(2, FoldName(name));
    const int rc = find.step();
    if (rc != SQLITE_ROW) return StepError(rc);
    *id = find.columnInt(0);
    return ERROR_SUCCESS;
}

DWORD InsertChild(sqlite3* db, long long parent, const std::string& name, long long* id) {
    Statement insert(db, "INSERT INTO reg_keys (parent, name, fold) VALUES (?1, ?2, ?3)",
                     kPersistent);
    insert.bind(1, parent).bind(2, name).bind(3, FoldName(name));
    const int rc = insert.step();
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    *id = sqlite3_last_insert_rowid(db);
    return ERROR_SUCCESS;
}

ValueView ViewOfRow(Statement& row, const std::string& name) {
    ValueView view;
    view.name = name.c_str();
    view.nameLength = static_cast<DWORD>(name.size());
    view.type = static_cast<DWORD>(row.columnInt(1));
    view.data = row.columnBlob(2);  // before columnBytes, as SQLite asks
    view.size = static_cast<DWORD>(row.columnBytes(2));
    return view;
}

DWORD VisitRow(Statement& row, const ValueVisitor& visit, DWORD missing) {
    const int rc = row.step();
    if (rc == SQLITE_DONE) return missing;
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    const std::string name = row.columnText(0);
    return visit(ViewOfRow(row, name));
}

}  // namespace

DWORD ResolveKeyRow(sqlite3* db, const KeyRef& ref, bool create, long long* id) {
    if (ref.id != kHiveRootId) {
        Statement exists(db, "SELECT 1 FROM reg_keys WHERE id = ?1", kPersistent);
        exists.bind(1, ref.id);
        const int rc = exists.step();
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
        *id = ref.id;
        return ERROR_SUCCESS;
    }
    const std::string root = HiveRootName(ref.hive);
    DWORD error = FindChild(db, 0, root, id);
    if (error != ERROR_FILE_NOT_FOUND) return error;
    if (!create) {
        *id = kAbsentKey;
        return ERROR_SUCCESS;
    }
    return InsertChild(db, 0, root, id);
}

DWORD FindKeyPath(sqlite3* db, long long start, const std::vector<std::string>& names,
                  long long* id) {
    long long current = start;
    for (const std::string& name : names) {
        DWORD error = FindChild(db, current, name, &current);
        if (error) return error;
    }
    *id = current;
    return ERROR_SUCCESS;
}

DWORD CreateKeyPath(sqlite3* db, long long start, const std::vector<std::string>& names,
                    long long* id, bool* created) {
    long long current = start;
    *created = false;
    for (const std::string& name : names) {
        DWORD error = FindChild(db, current, name, &current);
        *created = error == ERROR_FILE_NOT_FOUND;
        if (*created) error = InsertChild(db, current, name, &current);
        if (error) return error;
    }
    *id = current;
    return ERROR_SUCCESS;
}

DWORD HasSubkeys(sqlite3* db, long long id, bool* has) {
    Statement any(db, "SELECT EXISTS (SELECT 1 FROM reg_keys WHERE parent = ?1)", kPersistent);
    any.bind(1, id);
    const int rc = any.step();
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    *has = any.columnInt(0) != 0;
    return ERROR_SUCCESS;
}

DWORD DeleteKeyRow(sqlite3* db, long long id) {
    Statement values(db, "DELETE FROM reg_values WHERE key = ?1", kPersistent);
    values.bind(1, id);
    int rc = values.step();
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    Statement key(db, "DELETE FROM reg_keys WHERE id = ?1", kPersistent);
    key.bind(1, id);
    rc = key.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

DWORD SubkeyNameAt(sqlite3* db, long long id, DWORD index, std::string* name) {
    Statement at(db, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
                 kPersistent);
    at.bind(1, id).bind(2, static_cast<long long>(index));
    const int rc = at.step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    *name = at.columnText(0);
    return ERROR_SUCCESS;
}

DWORD ReadValue(sqlite3* db, long long key, const char* name, const ValueVisitor& visit) {
    Statement row(db, "SELECT name, type, data FROM reg_values WHERE key = ?1 AND fold = ?2",
                  kPersistent);
    row.bind(1, key).bind(2, FoldName(name ? name : ""));
    return VisitRow(row, visit, ERROR_FILE_NOT_FOUND);
}

DWORD ReadValueAt(sqlite3* db, long long key, DWORD index, const ValueVisitor& visit) {
    Statement row(db,
                  "SELECT name, type, data FROM reg_values WHERE key = ?1 "
                  "ORDER BY id LIMIT 1 OFFSET ?2",
                  kPersistent);
    row.bind(1, key).bind(2, static_cast<long long>(index));
    return VisitRow(row, visit, ERROR_NO_MORE_ITEMS);
}

DWORD WriteValue(sqlite3* db, long long key, const char* name, DWORD type, const BYTE* data,
                 DWORD size) {
    Statement upsert(db,
                     "INSERT INTO reg_values (key, name, fold, type, data) "
                     "VALUES (?1, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, "
                     "data = excluded.data",
                     kPersistent);
    const std::string valueName = name ? name : "";
    upsert.bind(1, key).bind(2, valueName).bind(3, FoldName(valueName));
    upsert.bind(4, static_cast<long long>(type)).bindBlob(5, data, static_cast<int>(size));
    const int rc = upsert.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

DWORD DeleteValue(sqlite3* db, long long key, const char* name) {
    Statement remove(db, "DELETE FROM reg_values WHERE key = ?1 AND fold = ?2", kPersistent);
    remove.bind(1, key).bind(2, FoldName(name ? name : ""));
    const int rc = remove.step();
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD CountKeyContents(sqlite3* db, long long id, KeyCounts* counts) {
    Statement keys(db,
                   "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0) "
                   "FROM reg_keys WHERE parent = ?1",
                   kPersistent);
    keys.bind(1, id);
    int rc = keys.step();
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    counts->subkeys = static_cast<DWORD>(keys.columnInt(0));
    counts->maxSubkeyLength = static_cast<DWORD>(keys.columnInt(1));
    Statement values(db,
                     "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), "
                     "ifnull(max(length(data)), 0) FROM reg_values WHERE key = ?1",
                     kPersistent);
    values.bind(1, id);
    rc = values.step();
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    counts->values = static_cast<DWORD>(values.columnInt(0));
    counts->maxValueNameLength = static_cast<DWORD>(values.columnInt(1));
    counts->maxValueSize = static_cast<DWORD>(values.columnInt(2));
    return ERROR_SUCCESS;
}

}  // namespace wincompat
