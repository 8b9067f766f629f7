// The registry's part of opening a machine database. The database header's
// user_version tells the form of the registry rows: 0 is a database from
// before names folded over all of Unicode (or a new one), 1 the present form.
#include "registry_setup.h"

#include <string>
#include <vector>

#include "database.h"
#include "registry_handles.h"
#include "registry_paths.h"
#include "registry_store.h"
#include "wincompat/errors.h"

namespace wincompat {
namespace {

constexpr long long kRegistryForm = 1;

// The keys that every Windows machine has, below HKLM.
const char* const kMachineKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "SYSTEM\\CurrentControlSet\\Services",
};

DWORD ReadForm(sqlite3* db, long long* form) {
    Statement version(db, "PRAGMA user_version");
    const int rc = version.step();
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    *form = version.columnInt(0);
    return ERROR_SUCCESS;
}

DWORD HasUserHive(sqlite3* db, bool* has) {
    long long id = 0;
    DWORD error = ResolveKeyRow(db, KeyRef{HKEY_CURRENT_USER, kHiveRootId, 0}, false, &id);
    *has = id != kAbsentKey;
    return error;
}

DWORD MakeKeys(sqlite3* db, HKEY hive, const char* path) {
    long long id = 0;
    DWORD error = ResolveKeyRow(db, KeyRef{hive, kHiveRootId, 0}, true, &id);
    std::vector<std::string> names;
    if (!error) error = SplitKeyPath(path, &names);
    bool created = false;
    if (!error) error = CreateKeyPath(db, id, names, &id, &created);
    return error;
}

// Rewrites each `fold` that differs from the present folding of its name.
// Of two names that only the new folding makes one (siblings "Ä" and "ä"),
// the row whose fold already had the new form answers to it; the other
// keeps its old fold and stays listed.
DWORD Refold(sqlite3* db, const char* table) {
    const std::string select = std::string("SELECT id, name, fold FROM ") + table;
    const std::string update =
        std::string("UPDATE OR IGNORE ") + table + " SET fold = ?1 WHERE id = ?2";
    Statement rows(db, select.c_str());
    std::vector<std::pair<long long, std::string>> changes;
    int rc = SQLITE_ROW;
    while ((rc = rows.step()) == SQLITE_ROW) {
        std::string folded = FoldName(rows.columnText(1));
        if (folded != rows.columnText(2)) changes.emplace_back(rows.columnInt(0), folded);
    }
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    for (const auto& [id, folded] : changes) {
        Statement change(db, update.c_str());
        change.bind(1, folded).bind(2, id);
        rc = change.step();
        if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    }
    return ERROR_SUCCESS;
}

DWORD UpgradeMachine(sqlite3* db) {
    DWORD error = Refold(db, "reg_keys");
    if (!error) error = Refold(db, "reg_values");
    for (const char* path : kMachineKeys) {
        if (!error) error = MakeKeys(db, HKEY_LOCAL_MACHINE, path);
    }
    if (error) return error;
    const std::string setForm = "PRAGMA user_version = " + std::to_string(kRegistryForm);
    return Win32FromSqlite(sqlite3_exec(db, setForm.c_str(), nullptr, nullptr, nullptr));
}

// Both checks, and the work they call for; `write` is false for a look only.
DWORD Prepare(sqlite3* db, bool write, bool* needsWrite) {
    long long form = 0;
    bool hasUserHive = false;
    DWORD error = ReadForm(db, &form);
    if (!error) error = HasUserHive(db, &hasUserHive);
    if (error) return error;
    *needsWrite = form < kRegistryForm || !hasUserHive;
    if (!write || !*needsWrite) return ERROR_SUCCESS;
    if (form < kRegistryForm) error = UpgradeMachine(db);
    if (!error && !hasUserHive) error = MakeKeys(db, HKEY_CURRENT_USER, "Software");
    return error;
}

DWORD InTransaction(sqlite3* db, const char* begin, bool write, bool* needsWrite) {
    int rc = sqlite3_exec(db, begin, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Win32FromSqlite(rc);
    DWORD error = Prepare(db, write, needsWrite);
    rc = sqlite3_exec(db, error ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr);
    return error ? error : Win32FromSqlite(rc);
}

}  // namespace

DWORD PrepareRegistry(sqlite3* db) {
    bool needsWrite = false;
    DWORD error = InTransaction(db, "BEGIN", false, &needsWrite);
    if (error || !needsWrite) return error;
    // Another process may have done it meanwhile: the write looks again.
    return InTransaction(db, "BEGIN IMMEDIATE", true, &needsWrite);
}

}  // namespace wincompat
