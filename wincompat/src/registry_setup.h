// Internal: the registry's part of opening a machine database: the keys that
// every Windows has, and bringing rows written by earlier versions up to
// the present form.
#pragma once

#include <sqlite3.h>

#include "wincompat/types.h"

namespace wincompat {

// Makes HKLM's standard keys on a fresh machine and HKCU\Software the first
// time a user opens it, and refolds the names of an older database (whose
// folding was ASCII-only). Runs in its own transaction, and only writes when
// something is missing. Returns a Windows error code.
DWORD PrepareRegistry(sqlite3* db);

}  // namespace wincompat
