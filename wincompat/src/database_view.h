// Internal: the public view of the machine database, machine.db-view: what
// other users may read of the machine, kept up to date by the
// administrator's processes, change set by change set (database_view.cpp).
#pragma once

#include <sqlite3.h>

#include <string>

#include "wincompat/types.h"

namespace wincompat {

// "<machine database>-view"
std::string ViewPath();

// Notes the rows that the connection's writes change (an update hook).
void WatchChanges(sqlite3* db);

// Forgets the rows noted in the current transaction (it rolls back).
void ForgetChanges();

// Inside a write transaction, before its commit: when it changed rows and
// opens a change set, moves the database to the set's generation, which
// `generation` receives (0 otherwise).
DWORD StampChanges(sqlite3* db, long long* generation);

// After the commit: the transaction's rows join the open change set.
void KeepChanges(long long generation);

// Whether a change set waits to be published.
bool HasPendingChanges();

// Ends the change set: brings the view up to the committed state of `db`
// (the administrator's connection, outside any transaction), by copying the
// set's rows into it or, when that cannot be or `whole`, by a whole new copy
// renamed over it. Publishers take turns.
DWORD PublishView(sqlite3* db, bool whole);

// Forgets the open change set without publishing it (a writer that may not
// publish; the administrator's next publication makes a whole copy).
void DropChangeSet();

// At the administrator's opening of the database: a whole copy when the view
// is missing or does not hold the database's generation.
DWORD PublishViewIfBehind(sqlite3* db);

// Closes this process's connection to the view. `inherited`: the state is
// the parent's after a fork; it is dropped, not published or closed.
void CloseViewWriter(bool inherited);

}  // namespace wincompat
