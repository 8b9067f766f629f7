// The machine database: one SQLite connection per process, in WAL mode so
// that the program and its services read and write at once.
//
// The database and its side files (-wal, -shm) are the administrator's
// alone (mode 0600): anyone who can open them can take SQLite's locks on
// them and hold every writer off. What other users may read of the machine
// (Windows lets everyone read most of HKEY_LOCAL_MACHINE, not its SECURITY
// and SAM keys nor another user's HKEY_CURRENT_USER) they read from a
// published copy beside it, machine.db-view (0644), which holds only that.
// The administrator's processes replace it whole, by a rename, after each
// write transaction, and readers open it immutable, taking no lock at all: a
// reader can neither block a write nor see half of one.
#include "database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "last_error.h"
#include "registry_setup.h"
#include "schema.h"
#include "wincompat/machine.h"

namespace wincompat {
namespace {

// The connection and the process that opened it: a child made by fork must
// not use its parent's connection, so it opens its own.
std::recursive_mutex connectionMutex;
sqlite3* connection = nullptr;  // guarded by connectionMutex
pid_t connectionOwner = 0;      // guarded by connectionMutex

// Statements kept prepared for the connection's lifetime, found by the
// address of their text; the text itself is compared too, so a reused
// address never hands out the wrong statement.
std::unordered_map<const char*, sqlite3_stmt*> persistentStatements;  // guarded by connectionMutex

constexpr int kBusyTimeoutMs = 10000;

void FinalizePersistentStatements() {
    for (auto& [sql, stmt] : persistentStatements) sqlite3_finalize(stmt);
    persistentStatements.clear();
}

// This connection's kept statement for `sql`, prepared on first use; null
// with `*rc` set when it does not prepare. Called with connectionMutex held.
sqlite3_stmt* PersistentStatement(const char* sql, int* rc) {
    auto found = persistentStatements.find(sql);
    if (found != persistentStatements.end()) {
        if (strcmp(sqlite3_sql(found->second), sql) == 0) return found->second;
        sqlite3_finalize(found->second);
        persistentStatements.erase(found);
    }
    sqlite3_stmt* stmt = nullptr;
    *rc = sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (*rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    persistentStatements.emplace(sql, stmt);
    return stmt;
}

// Runs a kept statement that returns no rows (BEGIN, COMMIT, ROLLBACK).
int ExecPersistent(const char* sql) {
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = PersistentStatement(sql, &rc);
    if (!stmt) return rc;
    rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

DWORD ApplySchema(sqlite3* db) {
    if (sqlite3_db_readonly(db, "main") == 1) return ERROR_SUCCESS;
    char* message = nullptr;
    int rc = sqlite3_exec(db, kMachineSchema, nullptr, nullptr, &message);
    sqlite3_free(message);
    return rc == SQLITE_OK ? PrepareRegistry(db) : Win32FromSqlite(rc);
}

std::string ViewPath() {
    return MachineDatabasePath() + "-view";
}

// The database and its side files become the administrator's alone; a new
// database is created so, never readable by others for a moment.
DWORD KeepDatabasePrivate() {
    const std::string path = MachineDatabasePath();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Win32FromErrno(errno);
    const int chmodError = fchmod(fd, 0600) == 0 ? 0 : errno;
    close(fd);
    if (chmodError) return Win32FromErrno(chmodError);
    for (const char* side : {"-wal", "-shm"}) {
        const int sideFd = open((path + side).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (sideFd < 0) continue;
        fchmod(sideFd, 0600);
        close(sideFd);
    }
    return ERROR_SUCCESS;
}

// What other users may not read, taken out of the copy: the hives of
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
DWORD PublishView(sqlite3* db) {
    const std::string temporary = ViewPath() + "." + std::to_string(getpid()) + "~";
    const DWORD created = CreatePrivateFile(temporary);
    if (created != ERROR_SUCCESS) return created;
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    // A copy that is made again after every write and after a crash: it
    // needs no journal and no waits for the disk.
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(copy, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
        rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
        if (backup) sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(copy, kHidePrivateRows, nullptr, nullptr, nullptr);
    // A plain rollback-journal file: readers open it immutable.
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(copy, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    }
    sqlite3_close(copy);
    if (rc == SQLITE_OK && chmod(temporary.c_str(), 0644) == 0 &&
        rename(temporary.c_str(), ViewPath().c_str()) == 0) {
        return ERROR_SUCCESS;
    }
    const DWORD error = rc != SQLITE_OK ? Win32FromSqlite(rc) : Win32FromErrno(errno);
    unlink(temporary.c_str());
    return error;
}

// Publishers take turns on a lock file of the administrator's own, so that
// each copies the newest committed state and the renames come in order.
DWORD PublishViewLocked(sqlite3* db) {
    const std::string lockPath = ViewPath() + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) return Win32FromErrno(errno);
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    const DWORD error = PublishView(db);
    close(lock);
    return error;
}

bool IsAdministrator() {
    return geteuid() == 0;
}

// Another user reads the published view, unless the database itself was
// opened to him (then he uses it as the administrator does).
bool UsesView() {
    return !IsAdministrator() &&
           faccessat(AT_FDCWD, MachineDatabasePath().c_str(), R_OK | W_OK, AT_EACCESS) != 0;
}

bool viewReader = false;  // this process reads the view; guarded by connectionMutex
ino_t viewInode = 0;      // the view file that it has open; guarded by connectionMutex

ino_t CurrentViewInode() {
    struct stat st;
    return stat(ViewPath().c_str(), &st) == 0 ? st.st_ino : 0;
}

DWORD OpenView() {
    sqlite3* db = nullptr;
    viewInode = CurrentViewInode();
    const std::string uri = "file:" + ViewPath() + "?immutable=1";
    int rc = sqlite3_open_v2(
        uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        // No view yet, or none to be read: the machine is not this user's to read.
        return access(ViewPath().c_str(), F_OK) == 0 ? Win32FromSqlite(rc) : ERROR_ACCESS_DENIED;
    }
    sqlite3_extended_result_codes(db, 0);
    connection = db;
    connectionOwner = getpid();
    viewReader = true;
    return ERROR_SUCCESS;
}

DWORD OpenConnection() {
    DWORD error = EnsureMachineTree();
    if (error) return error;
    if (UsesView()) return OpenView();
    if (IsAdministrator()) {
        error = KeepDatabasePrivate();
        if (error) return error;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(MachineDatabasePath().c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        error = Win32FromSqlite(rc);
        sqlite3_close(db);
        return error;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 0);
    // Keep the -wal and -shm files when the last connection closes, so that
    // a reader without write access to the directory can still open the
    // database read-only.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                      "PRAGMA foreign_keys=ON;",
                      nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        error = ApplySchema(db);
    } else {
        error = Win32FromSqlite(rc);
    }
    if (error) {
        sqlite3_close(db);
        return error;
    }
    connection = db;
    connectionOwner = getpid();
    viewReader = false;
    // The first view, so that other users can read at once.
    if (IsAdministrator()) PublishViewLocked(db);
    return ERROR_SUCCESS;
}

}  // namespace

std::string MachineDatabasePath() {
    return SystemDirectory() + "/config/machine.db";
}

DWORD Win32FromSqlite(int rc) {
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_CANTOPEN:
            return ERROR_CANTOPEN;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_BADDB;
        case SQLITE_IOERR:
            return ERROR_REGISTRY_IO_FAILED;
        default:
            return ERROR_REGISTRY_CORRUPT;
    }
}

DWORD RunTransaction(bool write, const std::function<DWORD(sqlite3*)>& work) {
    std::lock_guard<std::recursive_mutex> lock(connectionMutex);
    if (connection && connectionOwner != getpid()) {
        // The parent's connection and statements; leave them alone.
        connection = nullptr;
        persistentStatements.clear();
    }
    // A reader of the view takes the newest one published since.
    if (connection && viewReader && CurrentViewInode() != viewInode) {
        FinalizePersistentStatements();
        sqlite3_close_v2(connection);
        connection = nullptr;
    }
    if (!connection) {
        DWORD error = OpenConnection();
        if (error) return error;
    }
    int rc = ExecPersistent(write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (rc != SQLITE_OK) return Win32FromSqlite(rc);
    DWORD error = work(connection);
    if (error == ERROR_SUCCESS) {
        rc = ExecPersistent("COMMIT");
        if (rc == SQLITE_OK) {
            if (write && !viewReader && IsAdministrator()) PublishViewLocked(connection);
            return ERROR_SUCCESS;
        }
        error = Win32FromSqlite(rc);
    }
    ExecPersistent("ROLLBACK");
    return error;
}

void CloseMachineDatabase() {
    std::lock_guard<std::recursive_mutex> lock(connectionMutex);
    if (connection && connectionOwner == getpid()) {
        FinalizePersistentStatements();
        sqlite3_close_v2(connection);
    }
    persistentStatements.clear();
    connection = nullptr;
}

Statement::Statement(sqlite3* db, const char* sql) {
    prepareRc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (prepareRc_ != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::Statement(sqlite3* db, const char* sql, PersistentTag) {
    std::lock_guard<std::recursive_mutex> lock(connectionMutex);
    if (db != connection) {  // not this process's connection: nothing to keep
        prepareRc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (prepareRc_ != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
        return;
    }
    stmt_ = PersistentStatement(sql, &prepareRc_);
    persistent_ = stmt_ != nullptr;
}

Statement::~Statement() {
    if (persistent_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
}

Statement& Statement::bind(int index, long long value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, int size) {
    // A zero-length blob stays a blob, not NULL.
    if (size == 0) {
        sqlite3_bind_zeroblob(stmt_, index, 0);
    } else {
        sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

int Statement::step() {
    return stmt_ ? sqlite3_step(stmt_) : prepareRc_;
}

long long Statement::columnInt(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

std::string Statement::columnText(int index) const {
    const unsigned char* text = sqlite3_column_text(stmt_, index);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, index)))
                : std::string();
}

const void* Statement::columnBlob(int index) const {
    return sqlite3_column_blob(stmt_, index);
}

int Statement::columnBytes(int index) const {
    return sqlite3_column_bytes(stmt_, index);
}

bool Statement::columnIsNull(int index) const {
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

}  // namespace wincompat
