// The tables of the machine database. Each family of the layer keeps its
// tables here so that one look shows everything a machine stores.
#include "schema.h"

namespace wincompat {

const char kMachineSchema[] = R"sql(
-- Registry. A hive root is a key whose parent is 0 ("HKLM", "HKCU\<uid>").
-- Names keep their case; `fold` holds the lower-case form that look-ups use.
-- Ids are never reused, so an open handle to a deleted key cannot come to
-- name a newer key.
CREATE TABLE IF NOT EXISTS reg_keys (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    parent  INTEGER NOT NULL,
    name    TEXT NOT NULL,
    fold    TEXT NOT NULL,
    UNIQUE (parent, fold)
);
-- Values keep creation order through their id.
CREATE TABLE IF NOT EXISTS reg_values (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    key     INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
    name    TEXT NOT NULL,
    fold    TEXT NOT NULL,
    type    INTEGER NOT NULL,
    data    BLOB NOT NULL,
    UNIQUE (key, fold)
);
)sql";

}  // namespace wincompat
