// Internal: the machine database (SQLite in WAL mode), shared by every
// process of the machine. One connection per process, opened on first use.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

#include "wincompat/types.h"

namespace wincompat {

// "<root>/Windows/System32/config/machine.db"
std::string MachineDatabasePath();

// When other users see a write transaction's changes in the public view:
// at its end, or with the writes that wait for a key's close (a change set
// of several writes published at once).
enum class Publish { Now, AtKeyClose };

// Runs `work` inside one transaction on this process's connection. A write
// transaction takes the database's write lock at once (BEGIN IMMEDIATE), so
// two processes never interleave their writes. `work` returns a Windows error
// code; anything but ERROR_SUCCESS rolls back. The connection is serialised
// between threads for the whole transaction.
DWORD RunTransaction(bool write, const std::function<DWORD(sqlite3*)>& work,
                     Publish publish = Publish::Now);

// Publishes the writes that waited for a key's close (RegCloseKey; also when
// the process ends or closes the database).
void PublishPendingChanges();

// The Windows error code for an SQLite result code.
DWORD Win32FromSqlite(int rc);

// Marks a statement that is prepared once per connection and kept.
struct PersistentTag {};
inline constexpr PersistentTag kPersistent{};

// A prepared statement that finalizes itself. The persistent form borrows a
// statement that the connection keeps prepared (SQLITE_PREPARE_PERSISTENT)
// until it closes, and only resets it on destruction: hot paths such as
// registry reads then skip the parse. Use it only inside RunTransaction's
// work, and never have the same text stepping twice at once.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    Statement(sqlite3* db, const char* sql, PersistentTag);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    int prepareResult() const { return prepareRc_; }
    Statement& bind(int index, long long value);
    Statement& bind(int index, const std::string& text);
    Statement& bindBlob(int index, const void* data, int size);
    Statement& bindNull(int index);
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step();
    long long columnInt(int index) const;
    std::string columnText(int index) const;
    const void* columnBlob(int index) const;
    int columnBytes(int index) const;
    bool columnIsNull(int index) const;
    void reset();
    sqlite3_stmt* handle() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepareRc_ = SQLITE_OK;
    bool persistent_ = false;  // borrowed from the connection's cache
};

// What the machine database looked like at a moment, without a transaction:
// a copy of the header that SQLite rewrites in the write-ahead log's shared
// index at every commit, by any process, and the connection it was read on.
// Two equal stamps mean that nothing was committed in between.
struct DatabaseStamp {
    unsigned long long connection = 0;  // counts the connections this process opened
    uint32_t header[12] = {};           // the index header's first copy (48 bytes)
    bool operator==(const DatabaseStamp&) const = default;
};

// The database's stamp now; false when it cannot be read so (no
// connection yet, or one that does not use the write-ahead log, such as a
// reader of the public view). Takes no lock and makes no system call.
bool ReadDatabaseStamp(DatabaseStamp* stamp);

// Closes this process's connection (the next transaction opens it again).
void CloseMachineDatabase();

}  // namespace wincompat
