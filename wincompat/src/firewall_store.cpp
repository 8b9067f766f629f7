// The firewall store: the profile row (available, on) and the authorized
// programs, and the whole-store calls of the wincompat tool.
#include "firewall_store.h"

#include <unistd.h>

#include <functional>

#include "database.h"
#include "wincompat/errors.h"

namespace wincompat {
namespace {

// The error for a step that changed or found nothing.
DWORD StepError(int rc) {
    // SQLITE_DONE here means the statement ended without giving a row, so a lookup's empty result
    // becomes "not found" and not a database error.
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Win32FromSqlite(rc);
}

// Runs a one-row change of fw_programs keyed by the path in ?1.
DWORD ChangeListedProgram(sqlite3* db, const char* sql, const std::string& imagePath,
                          const std::function<void(Statement&)>& bindRest) {
    Statement change(db, sql);
    change.bind(1, imagePath);
    // ?1 is already taken by the path, so callers bind from ?2 on; the delete has nothing more to
    // bind.
    bindRest(change);
    const int rc = change.step();
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    // An UPDATE or DELETE whose WHERE matches no row also ends in SQLITE_DONE, so only the change
    // count tells an unlisted path from a done change. SQLite counts matched rows, even when the
    // new value equals the old: enabling an enabled program still counts 1 and succeeds.
    return sqlite3_changes(db) == 1 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD WriteProfileColumn(sqlite3* db, const char* sql, bool value) {
    Statement write(db, sql);
    write.bind(1, value ? 1 : 0);
    const int rc = write.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

// The administrator is the effective user id 0, as everywhere in the layer.
DWORD AdministratorWrite(const std::function<DWORD(sqlite3*)>& work) {
    // Checked before the transaction starts, so a refused caller never reaches the database.
    if (geteuid() != 0) return ERROR_ACCESS_DENIED;
    return RunTransaction(true, work);
}

}  // namespace

DWORD ReadFirewallProfile(sqlite3* db, bool* available, bool* enabled) {
    Statement read(db, "SELECT available, enabled FROM fw_profile WHERE id = 1", kPersistent);
    const int rc = read.step();
    // No row yet is a normal state, not an error: both flags read as true until a first write
    // creates row 1.
    if (rc == SQLITE_DONE) {
        *available = *enabled = true;
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    *available = read.columnInt(0) != 0;
    *enabled = read.columnInt(1) != 0;
    return ERROR_SUCCESS;
}

// The upsert names one column only. On an existing row the enabled flag keeps its value; on a
// first insert it takes the table's default.
DWORD WriteFirewallAvailable(sqlite3* db, bool available) {
    return WriteProfileColumn(db,
                              "INSERT INTO fw_profile (id, available) VALUES (1, ?1) "
                              "ON CONFLICT(id) DO UPDATE SET available = excluded.available",
                              available);
}

DWORD WriteFirewallEnabled(sqlite3* db, bool enabled) {
    return WriteProfileColumn(db,
                              "INSERT INTO fw_profile (id, enabled) VALUES (1, ?1) "
                              "ON CONFLICT(id) DO UPDATE SET enabled = excluded.enabled",
                              enabled);
}

DWORD FindFirewallProgram(sqlite3* db, const std::string& imagePath, FirewallProgram* program) {
    Statement find(db, "SELECT name, enabled FROM fw_programs WHERE image_path = ?1", kPersistent);
    find.bind(1, imagePath);
    const int rc = find.step();
    // On failure `program` is left untouched.
    if (rc != SQLITE_ROW) return StepError(rc);
    program->imagePath = imagePath;
    program->name = find.columnText(0);
    program->enabled = find.columnInt(1) != 0;
    return ERROR_SUCCESS;
}

DWORD CountFirewallPrograms(sqlite3* db, long* count) {
    Statement counted(db, "SELECT COUNT(*) FROM fw_programs");
    // COUNT(*) gives a row even for an empty table, so no programs is a count of 0 with success.
    const int rc = counted.step();
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    *count = static_cast<long>(counted.columnInt(0));
    return ERROR_SUCCESS;
}

DWORD ListFirewallPrograms(sqlite3* db, std::vector<FirewallProgram>* programs) {
    // An entry that is put again or gets a new path keeps its id, and so its place in this order.
    Statement list(db, "SELECT image_path, name, enabled FROM fw_programs ORDER BY id");
    // Rows are appended as they are read, so a failure midway leaves a partial list behind;
    // ReadFirewall shields its caller from that.
    programs->clear();
    int rc;
    while ((rc = list.step()) == SQLITE_ROW) {
        programs->push_back({list.columnText(0), list.columnText(1), list.columnInt(2) != 0});
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

DWORD PutFirewallProgram(sqlite3* db, const FirewallProgram& program) {
    // The conflict clause relies on image_path being unique in the table.
    Statement put(db,
                  "INSERT INTO fw_programs (image_path, name, enabled) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT(image_path) DO UPDATE SET name = excluded.name, "
                  "enabled = excluded.enabled");
    put.bind(1, program.imagePath).bind(2, program.name).bind(3, program.enabled ? 1 : 0);
    const int rc = put.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

DWORD SetFirewallProgramName(sqlite3* db, const std::string& imagePath, const std::string& name) {
    return ChangeListedProgram(db, "UPDATE fw_programs SET name = ?2 WHERE image_path = ?1",
                               imagePath, [&](Statement& s) { s.bind(2, name); });
}

DWORD SetFirewallProgramEnabled(sqlite3* db, const std::string& imagePath, bool enabled) {
    return ChangeListedProgram(db, "UPDATE fw_programs SET enabled = ?2 WHERE image_path = ?1",
                               imagePath, [&](Statement& s) { s.bind(2, enabled ? 1 : 0); });
}

DWORD RemoveFirewallProgram(sqlite3* db, const std::string& imagePath) {
    return ChangeListedProgram(db, "DELETE FROM fw_programs WHERE image_path = ?1", imagePath,
                               [](Statement&) {});
}

DWORD SetFirewallProgramPath(sqlite3* db, const std::string& imagePath,
                             const std::string& newPath) {
    // Without this case the search below would find the entry itself and answer
    // ERROR_ALREADY_EXISTS. The lookup still reports a path that is not listed.
    if (newPath == imagePath) {
        FirewallProgram listed;
        return FindFirewallProgram(db, imagePath, &listed);
    }
    FirewallProgram other;
    // Not found is the wanted answer here, and any other error stops the change. As this comes
    // first, a taken new path is reported even when the old path is not listed.
    DWORD error = FindFirewallProgram(db, newPath, &other);
    if (error == ERROR_SUCCESS) return ERROR_ALREADY_EXISTS;
    if (error != ERROR_FILE_NOT_FOUND) return error;
    return ChangeListedProgram(db, "UPDATE fw_programs SET image_path = ?2 WHERE image_path = ?1",
                               imagePath, [&](Statement& s) { s.bind(2, newPath); });
}

DWORD ReadFirewall(FirewallState* state) {
    // Filled aside and moved out only on success, so a failed read leaves the caller's state as it
    // was. One transaction covers both reads, so profile and programs belong together.
    FirewallState read;
    DWORD error = RunTransaction(false, [&](sqlite3* db) {
        DWORD failed = ReadFirewallProfile(db, &read.available, &read.enabled);
        return failed ? failed : ListFirewallPrograms(db, &read.programs);
    });
    if (error == ERROR_SUCCESS) *state = std::move(read);
    return error;
}

// Unlike the COM objects' calls, this does not ask first whether the firewall is available, so one
// that was made unavailable can be brought back.
DWORD SetFirewallAvailable(bool available) {
    return AdministratorWrite([&](sqlite3* db) { return WriteFirewallAvailable(db, available); });
}

// Also works while the firewall is unavailable, where the profile object's put_FirewallEnabled
// fails.
DWORD SetFirewallEnabled(bool enabled) {
    return AdministratorWrite([&](sqlite3* db) { return WriteFirewallEnabled(db, enabled); });
}

}  // namespace wincompat
