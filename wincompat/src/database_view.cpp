// The public view of the machine database.
//
// The database and its side files are the administrator's alone (see
// database.cpp). What other users may read of the machine (Windows lets
// everyone read most of HKEY_LOCAL_MACHINE, not its SECURITY and SAM keys
// nor another user's HKEY_CURRENT_USER; service start arguments stay
// private too) they read from machine.db-view (0644) beside it, an SQLite
// database in rollback-journal mode that holds only that.
//
// Writes come in change sets: one write transaction, or the writes made
// through one open registry key until it is closed. The first transaction
// of a change set moves the database to its next generation
// (view_generation); the process notes the rows that the set changes. At
// the end of the set the administrator's process copies those rows into the
// view in one transaction of the view, and gives the view that generation:
// the cost follows the change, not the machine. Readers take SQLite's shared
// lock on the view for each of their transactions, so they never see half a
// publication; a publisher waits for them only briefly.
//
// The view is brought up so only when it held the generation just before
// the set's and nobody else wrote meanwhile. Otherwise (no view yet, a
// writer that died before it published, two writers at once, a reader that
// holds the view's lock, as any user can) the publisher writes a whole new
// copy and renames it over the view: readers of the old file keep reading a
// complete one, and nothing another user does can hold a publisher off.
#include "database_view.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database.h"
#include "last_error.h"

namespace wincompat {
namespace {

// The tables that the view holds, each parent before its children; the
// index is the table's number in the log.
struct PublishedTable {
    const char* name;
    const char* child;        // rows that go with a deleted row, or null
    const char* childColumn;  // the child's reference to it
};
constexpr PublishedTable kTables[] = {
    {"reg_keys", "reg_values", "key"},          {"reg_values", nullptr, nullptr},
    {"svc_services", "svc_handles", "service"}, {"svc_handles", nullptr, nullptr},
    {"fw_profile", nullptr, nullptr},           {"fw_programs", nullptr, nullptr},
};
constexpr int kTableCount = sizeof kTables / sizeof kTables[0];
constexpr int kRegKeys = 0;
constexpr int kRegValues = 1;

// How long a publisher waits for the view's readers before it makes a new copy.
constexpr int kViewBusyTimeoutMs = 20;

// All below is guarded by the database's connection mutex: the hook runs
// inside the statements of RunTransaction, and publications run there too.
std::vector<std::pair<int, long long>> changedRows;  // by the current transaction
std::set<std::pair<int, long long>> pendingRows;     // by the open change set
long long setGeneration = 0;                         // the open change set's generation, or 0
bool othersWrote = false;                            // another connection wrote during the open set
long long dataVersion = -1;                          // the database's data version at the last look

sqlite3* viewWriter = nullptr;  // this process's connection to the view
ino_t viewWriterInode = 0;
std::unordered_map<std::string, sqlite3_stmt*> viewStatements;  // of viewWriter
std::unordered_map<long long, bool> keyIsPublic;                // keys never move

void NoteChange(void*, int, const char* database, const char* table, sqlite3_int64 row) {
    if (strcmp(database, "main") != 0) return;
    for (int index = 0; index < kTableCount; ++index) {
        if (strcmp(table, kTables[index].name) == 0) {
            changedRows.emplace_back(index, row);
            return;
        }
    }
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

ino_t InodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A kept statement of the view's connection.
sqlite3_stmt* ViewStatement(const std::string& sql) {
    auto found = viewStatements.find(sql);
    if (found != viewStatements.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(viewWriter, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    viewStatements.emplace(sql, stmt);
    return stmt;
}

// Steps a kept view statement to its end with `row` bound to ?1.
int RunViewStatement(const std::string& sql, long long row) {
    sqlite3_stmt* stmt = ViewStatement(sql);
    if (!stmt) return sqlite3_errcode(viewWriter);
    sqlite3_bind_int64(stmt, 1, row);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// The current view, opened for writing (never created here: a missing view
// is made whole by a copy).
sqlite3* OpenViewWriter() {
    const ino_t inode = InodeOf(ViewPath());
    if (viewWriter && inode == viewWriterInode) return viewWriter;
    CloseViewWriter(false);
    if (inode == 0) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(ViewPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        Exec(db, "PRAGMA journal_mode=PERSIST; PRAGMA synchronous=OFF;") != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kViewBusyTimeoutMs);
    viewWriter = db;
    viewWriterInode = inode;
    return db;
}

// Whether other users may read a key: one below HKLM, but not HKLM\SECURITY,
// HKLM\SAM or anything below them.
const char kKeyIsPublic[] = R"sql(
WITH RECURSIVE up(id, parent, fold) AS (
    SELECT id, parent, fold FROM reg_keys WHERE id = ?1
    UNION ALL
    SELECT k.id, k.parent, k.fold FROM reg_keys AS k JOIN up ON k.id = up.parent
)
SELECT COALESCE((SELECT fold FROM up WHERE parent = 0), '') = 'hklm'
   AND NOT EXISTS (SELECT 1 FROM up AS child JOIN up AS hive ON child.parent = hive.id
                   WHERE hive.parent = 0 AND child.fold IN ('security', 'sam'))
)sql";

bool KeyIsPublic(sqlite3* db, long long key) {
    auto found = keyIsPublic.find(key);
    if (found != keyIsPublic.end()) return found->second;
    Statement query(db, kKeyIsPublic, kPersistent);
    const bool isPublic = query.bind(1, key).step() == SQLITE_ROW && query.columnInt(0) == 1;
    keyIsPublic.emplace(key, isPublic);
    return isPublic;
}

bool RowIsPublic(sqlite3* db, int table, const Statement& row) {
    if (table == kRegKeys) return KeyIsPublic(db, row.columnInt(0));
    if (table == kRegValues) return KeyIsPublic(db, row.columnInt(1));
    return true;
}

// The row's statements, built once: "SELECT * FROM t WHERE id = ?1" on the
// database, and the view's replace and deletes.
struct TableSql {
    std::string select, replace, remove, removeChildren;
};

// At namespace scope: a publication at exit still finds them.
TableSql tableSql[kTableCount];

const TableSql& SqlOf(int table, int columns) {
    TableSql& of = tableSql[table];
    const std::string name = kTables[table].name;
    if (of.select.empty()) {
        of.select = "SELECT * FROM " + name + " WHERE id = ?1";
        of.remove = "DELETE FROM " + name + " WHERE id = ?1";
        if (kTables[table].child) {
            of.removeChildren = std::string("DELETE FROM ") + kTables[table].child + " WHERE " +
                                kTables[table].childColumn + " = ?1";
        }
    }
    if (columns > 0 && of.replace.empty()) {
        of.replace = "INSERT OR REPLACE INTO " + name + " VALUES (?1";
        for (int column = 2; column <= columns; ++column)
            of.replace += ", ?" + std::to_string(column);
        of.replace += ")";
    }
    return of;
}

// Copies the database's row that `source` stands on into the view.
int CopyRow(sqlite3_stmt* source, const std::string& replace) {
    sqlite3_stmt* insert = ViewStatement(replace);
    if (!insert) return sqlite3_errcode(viewWriter);
    const int columns = sqlite3_column_count(source);
    for (int column = 0; column < columns; ++column) {
        // Service start arguments stay the administrator's.
        if (strcmp(sqlite3_column_name(source, column), "start_args") == 0) {
            sqlite3_bind_null(insert, column + 1);
        } else {
            sqlite3_bind_value(insert, column + 1, sqlite3_column_value(source, column));
        }
    }
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Makes the view's row `row` of `table` what the database holds, or takes it
// (and what goes with it) out when it is gone or private.
int SyncRow(sqlite3* db, int table, long long row) {
    const TableSql& sql = SqlOf(table, 0);
    Statement source(db, sql.select.c_str(), kPersistent);
    const int rc = source.bind(1, row).step();
    if (rc == SQLITE_ROW && RowIsPublic(db, table, source)) {
        return CopyRow(source.handle(),
                       SqlOf(table, sqlite3_column_count(source.handle())).replace);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
    int removed = RunViewStatement(sql.remove, row);
    if (removed == SQLITE_OK && !sql.removeChildren.empty()) {
        removed = RunViewStatement(sql.removeChildren, row);
    }
    return removed;
}

const char kSelectGeneration[] = "SELECT generation FROM view_generation";

// The generation that the database holds as `db` sees it; -1 without one.
long long DatabaseGeneration(sqlite3* db) {
    Statement generation(db, kSelectGeneration, kPersistent);
    return generation.step() == SQLITE_ROW ? generation.columnInt(0) : -1;
}

long long ViewGeneration() {
    sqlite3_stmt* generation = ViewStatement(kSelectGeneration);
    long long value = -1;
    if (generation && sqlite3_step(generation) == SQLITE_ROW) {
        value = sqlite3_column_int64(generation, 0);
    }
    if (generation) sqlite3_reset(generation);
    return value;
}

// Notes whether another connection wrote since this one last looked; call
// it inside a transaction.
void LookForOtherWriters(sqlite3* db) {
    Statement version(db, "PRAGMA data_version", kPersistent);
    const long long now = version.step() == SQLITE_ROW ? version.columnInt(0) : -1;
    if (setGeneration != 0 && now != dataVersion) othersWrote = true;
    dataVersion = now;
}

int RunViewStatement(const char* sql) {
    sqlite3_stmt* stmt = ViewStatement(sql);
    if (!stmt) return sqlite3_errcode(viewWriter);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int RunStatement(sqlite3* db, const char* sql) {
    Statement statement(db, sql, kPersistent);
    const int rc = statement.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The change set's rows copied into the view, inside the view's transaction
// and a read transaction of the database, when the view holds everything
// but this set and nobody else wrote meanwhile.
int CopyChangeSet(sqlite3* db) {
    LookForOtherWriters(db);
    if (othersWrote || ViewGeneration() != setGeneration - 1 ||
        DatabaseGeneration(db) != setGeneration) {
        return SQLITE_MISMATCH;
    }
    for (const auto& [table, row] : pendingRows) {
        const int rc = SyncRow(db, table, row);
        if (rc != SQLITE_OK) return rc;
    }
    return RunViewStatement("UPDATE view_generation SET generation = ?1", setGeneration);
}

// The incremental publication; anything but SQLITE_OK leaves the view as it
// was and asks for a whole copy.
int PublishChangeSet(sqlite3* db) {
    if (othersWrote || !OpenViewWriter()) return SQLITE_MISMATCH;
    int rc = RunViewStatement("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    rc = RunStatement(db, "BEGIN");
    if (rc == SQLITE_OK) {
        rc = CopyChangeSet(db);
        RunStatement(db, "COMMIT");
    }
    if (rc == SQLITE_OK) rc = RunViewStatement("COMMIT");
    if (rc != SQLITE_OK) RunViewStatement("ROLLBACK");
    return rc;
}

// What other users may not read, taken out of a whole copy: the hives of
// HKEY_CURRENT_USER (the administrator's own and any other user's),
// HKLM\SECURITY and HKLM\SAM with everything below them, and the arguments
// that services were started with. Deleted rows are overwritten, not only
// unlinked, so that no byte of them stays in the file.
const char kHidePrivateRows[] = R"sql(
PRAGMA secure_delete=ON;
CREATE TEMP TABLE private_keys AS
WITH RECURSIVE private(id) AS (
    SELECT id FROM reg_keys WHERE parent = 0 AND fold <> 'hklm'
    UNION ALL
    SELECT child.id FROM reg_keys AS child JOIN reg_keys AS hive ON child.parent = hive.id
        WHERE hive.parent = 0 AND hive.fold = 'hklm' AND child.fold IN ('security', 'sam')
    UNION ALL
    SELECT child.id FROM reg_keys AS child JOIN private ON child.parent = private.id
)
SELECT id FROM private;
DELETE FROM reg_values WHERE key IN (SELECT id FROM private_keys);
DELETE FROM reg_keys WHERE id IN (SELECT id FROM private_keys);
DROP TABLE private_keys;
UPDATE svc_services SET start_args = NULL WHERE start_args IS NOT NULL;
)sql";

// A new file for the copy, the administrator's alone until it holds only
// what others may read.
DWORD CreatePrivateFile(const std::string& path) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Win32FromErrno(errno);
    close(fd);
    return ERROR_SUCCESS;
}

// Writes the committed state of `db`, less what others may not read, to a
// new file and renames it over the view.
DWORD PublishWholeCopy(sqlite3* db) {
    const std::string temporary = ViewPath() + "." + std::to_string(getpid()) + "~";
    const DWORD created = CreatePrivateFile(temporary);
    if (created != ERROR_SUCCESS) return created;
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    // A copy that is made again after a crash: it needs no journal and no
    // waits for the disk.
    if (rc == SQLITE_OK) rc = Exec(copy, "PRAGMA synchronous=OFF;");
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
        rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
        if (backup) sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = Exec(copy, kHidePrivateRows);
    // A plain rollback-journal file, as the view's readers and writer expect.
    if (rc == SQLITE_OK) rc = Exec(copy, "PRAGMA journal_mode=DELETE;");
    sqlite3_close(copy);
    // A journal left by a publisher that died belongs to the old file.
    CloseViewWriter(false);
    unlink((ViewPath() + "-journal").c_str());
    if (rc == SQLITE_OK && chmod(temporary.c_str(), 0644) == 0 &&
        rename(temporary.c_str(), ViewPath().c_str()) == 0) {
        return ERROR_SUCCESS;
    }
    const DWORD error = rc != SQLITE_OK ? Win32FromSqlite(rc) : Win32FromErrno(errno);
    unlink(temporary.c_str());
    return error;
}

}  // namespace

std::string ViewPath() {
    return MachineDatabasePath() + "-view";
}

void WatchChanges(sqlite3* db) {
    sqlite3_update_hook(db, NoteChange, nullptr);
}

void ForgetChanges() {
    changedRows.clear();
}

DWORD StampChanges(sqlite3* db, long long* generation) {
    *generation = 0;
    LookForOtherWriters(db);
    if (changedRows.empty() || setGeneration != 0) return ERROR_SUCCESS;
    Statement next(db,
                   "UPDATE view_generation SET generation = generation + 1 RETURNING generation",
                   kPersistent);
    if (next.step() != SQLITE_ROW) return Win32FromSqlite(sqlite3_errcode(db));
    *generation = next.columnInt(0);
    return ERROR_SUCCESS;
}

void KeepChanges(long long generation) {
    if (generation != 0) setGeneration = generation;
    pendingRows.insert(changedRows.begin(), changedRows.end());
    changedRows.clear();
}

bool HasPendingChanges() {
    return setGeneration != 0;
}

DWORD PublishView(sqlite3* db, bool whole) {
    const std::string lockPath = ViewPath() + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) return Win32FromErrno(errno);
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    DWORD error = ERROR_SUCCESS;
    if (whole || PublishChangeSet(db) != SQLITE_OK) error = PublishWholeCopy(db);
    close(lock);
    DropChangeSet();
    return error;
}

DWORD PublishViewIfBehind(sqlite3* db) {
    const long long generation = OpenViewWriter() ? ViewGeneration() : -1;
    const bool current = generation >= 0 && generation == DatabaseGeneration(db);
    return current ? ERROR_SUCCESS : PublishView(db, true);
}

void DropChangeSet() {
    changedRows.clear();
    pendingRows.clear();
    setGeneration = 0;
    othersWrote = false;
}

void CloseViewWriter(bool inherited) {
    if (inherited) {
        // The parent's change set is the parent's to publish.
        DropChangeSet();
    } else {
        for (auto& [sql, stmt] : viewStatements) sqlite3_finalize(stmt);
        if (viewWriter) sqlite3_close(viewWriter);
    }
    viewStatements.clear();
    keyIsPublic.clear();
    viewWriter = nullptr;
    viewWriterInode = 0;
}

}  // namespace wincompat
