// The machine database: one SQLite connection per process, in WAL mode so
// that the program and its services read and write at once.
//
// The database and its side files (-wal, -shm) are the administrator's
// alone (mode 0600): anyone who can open them can take SQLite's locks on
// them and hold every writer off. Other users read the public view that
// database_view.cpp keeps beside it, which the administrator's processes
// bring up to date after each write transaction.
#include "database.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "database_view.h"
#include "last_error.h"
#include "machine_tree.h"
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

// The connections this process has opened: a stamp read on one never
// matches a stamp read on another (another machine, perhaps).
unsigned long long connectionSerial = 0;  // guarded by connectionMutex

// The shared index of the write-ahead log, as SQLite maps it for the
// connection (its first 32 KB page); null until read, or when the
// connection does not use the log. It lives as long as the connection.
bool walMode = false;                               // guarded by connectionMutex
const volatile uint32_t* walIndexHeader = nullptr;  // guarded by connectionMutex
constexpr int kWalIndexPageSize = 32768;
constexpr int kWalIndexHeaderWords = 12;

// This process's id without a system call on every transaction; a child
// made by fork looks its own up again.
std::atomic<pid_t> ownPid{0};

void ForgetOwnPid() {
    ownPid.store(0, std::memory_order_relaxed);
}

pid_t OwnPid() {
    pid_t pid = ownPid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    static const bool watched = pthread_atfork(nullptr, nullptr, ForgetOwnPid) == 0;
    pid = getpid();
    if (watched) ownPid.store(pid, std::memory_order_relaxed);
    return pid;
}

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

bool UsesWriteAheadLog(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    const bool wal =
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW &&
        sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal") == 0;
    sqlite3_finalize(stmt);
    return wal;
}

// The index's first page through the connection's own file methods: SQLite
// has it mapped already, so reading it later needs no system call, and no
// descriptor of ours is opened on it (closing one would drop SQLite's
// locks on the file). Null when it is not mapped yet.
const volatile uint32_t* MapWalIndexHeader(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) {
        return nullptr;
    }
    volatile void* page = nullptr;
    if (file->pMethods->xShmMap(file, 0, kWalIndexPageSize, 0, &page) != SQLITE_OK) return nullptr;
    return static_cast<const volatile uint32_t*>(page);
}

// The connection is gone or is no longer this process's.
void ForgetWalIndex() {
    walMode = false;
    walIndexHeader = nullptr;
}

DWORD ApplySchema(sqlite3* db, bool* wrote) {
    if (sqlite3_db_readonly(db, "main") == 1) return ERROR_SUCCESS;
    char* message = nullptr;
    const int before = sqlite3_total_changes(db);
    int rc = sqlite3_exec(db, kMachineSchema, nullptr, nullptr, &message);
    sqlite3_free(message);
    const DWORD error = rc == SQLITE_OK ? PrepareRegistry(db) : Win32FromSqlite(rc);
    *wrote = sqlite3_total_changes(db) != before;
    ForgetChanges();
    return error;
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
    // Read-only, with SQLite's shared lock for each transaction: a
    // publication in progress is waited for, never seen in part.
    int rc = sqlite3_open_v2(ViewPath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        // No view yet, or none to be read: the machine is not this user's to read.
        return access(ViewPath().c_str(), F_OK) == 0 ? Win32FromSqlite(rc) : ERROR_ACCESS_DENIED;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 0);
    connection = db;
    connectionOwner = OwnPid();
    viewReader = true;
    ++connectionSerial;
    walMode = false;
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
    // The write-ahead log is cut back to nothing once it is checkpointed
    // (at the close of the last connection, when a process ends): the next
    // process to open the database alone then has no log to read through.
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                      "PRAGMA foreign_keys=ON; PRAGMA journal_size_limit=0;",
                      nullptr, nullptr, nullptr);
    // Rows that the schema's set-up writes make the view out of date.
    WatchChanges(db);
    bool setUpWrote = false;
    if (rc == SQLITE_OK) {
        error = ApplySchema(db, &setUpWrote);
    } else {
        error = Win32FromSqlite(rc);
    }
    if (error) {
        sqlite3_close(db);
        return error;
    }
    connection = db;
    connectionOwner = OwnPid();
    viewReader = false;
    ++connectionSerial;
    // A read-only connection may keep the log's index in its own memory,
    // where other processes' commits never show: no stamps from it.
    walMode = sqlite3_db_readonly(db, "main") == 0 && UsesWriteAheadLog(db);
    // The view brought up to date (or made), so that other users read
    // what the database holds.
    // At the process's end: its last change set published, the log
    // checkpointed.
    static const bool closeAtExit = std::atexit(CloseMachineDatabase) == 0;
    (void)closeAtExit;
    if (IsAdministrator()) {
        if (setUpWrote) {
            PublishView(db, true);
        } else {
            PublishViewIfBehind(db);
        }
    }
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

DWORD RunTransaction(bool write, const std::function<DWORD(sqlite3*)>& work, Publish publish) {
    std::lock_guard<std::recursive_mutex> lock(connectionMutex);
    if (connection && connectionOwner != OwnPid()) {
        // The parent's connection and statements; leave them alone.
        connection = nullptr;
        persistentStatements.clear();
        ForgetWalIndex();
        CloseViewWriter(true);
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
    ForgetChanges();
    DWORD error = work(connection);
    long long generation = 0;
    if (error == ERROR_SUCCESS && write && !viewReader) {
        error = StampChanges(connection, &generation);
    }
    if (error == ERROR_SUCCESS) {
        rc = ExecPersistent("COMMIT");
        if (rc == SQLITE_OK) {
            if (write && !viewReader) KeepChanges(generation);
            if (publish == Publish::Now) PublishPendingChanges();
            return ERROR_SUCCESS;
        }
        error = Win32FromSqlite(rc);
    }
    ForgetChanges();
    ExecPersistent("ROLLBACK");
    return error;
}

void PublishPendingChanges() {
    std::lock_guard<std::recursive_mutex> lock(connectionMutex);
    if (!HasPendingChanges() || !connection || connectionOwner != OwnPid() || viewReader) return;
    // Only the administrator publishes; another writer's change set reaches
    // the view with the administrator's next publication, a whole copy.
    if (IsAdministrator()) {
        PublishView(connection, false);
    } else {
        DropChangeSet();
    }
}

void CloseMachineDatabase() {
    PublishPendingChanges();
    std::lock_guard<std::recursive_mutex> lock(connectionMutex);
    const bool owned = connectionOwner == OwnPid();
    if (connection && owned) {
        FinalizePersistentStatements();
        sqlite3_close_v2(connection);
    }
    CloseViewWriter(!owned);
    ForgetMachineTree();
    persistentStatements.clear();
    ForgetWalIndex();
    connection = nullptr;
}

bool ReadDatabaseStamp(DatabaseStamp* stamp) {
    std::lock_guard<std::recursive_mutex> lock(connectionMutex);
    if (!connection || !walMode || connectionOwner != OwnPid()) return false;
    if (!walIndexHeader) walIndexHeader = MapWalIndexHeader(connection);
    if (!walIndexHeader) return false;
    stamp->connection = connectionSerial;
    // A writer may be rewriting the header meanwhile. SQLite writes this
    // copy last, and its readers wait while the two copies differ: a torn
    // copy either equals the header from before the commit (the commit is
    // not seen yet, as by any reader) or matches no stamp at all.
    for (int word = 0; word < kWalIndexHeaderWords; ++word) {
        stamp->header[word] = walIndexHeader[word];
    }
    return true;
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
