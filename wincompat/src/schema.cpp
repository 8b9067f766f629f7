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
-- Service manager. One row per service; `fold` is the lower-case name that
-- look-ups use. The status columns are those of SERVICE_STATUS. pid and
-- pid_start (its start time in clock ticks after boot) name the service's
-- process for good; start_token pairs a start with the process it launched,
-- and connected tells that this process reached the dispatcher. deleting is
-- set by DeleteService; the row goes once the service is stopped and no live
-- process holds a handle. Ids are never reused, so a handle cannot come to
-- name a newer service.
CREATE TABLE IF NOT EXISTS svc_services (
    id                INTEGER PRIMARY KEY AUTOINCREMENT,
    name              TEXT NOT NULL,
    fold              TEXT NOT NULL UNIQUE,
    display_name      TEXT NOT NULL,
    display_fold      TEXT NOT NULL,
    image_path        TEXT NOT NULL,
    type              INTEGER NOT NULL,
    start_type        INTEGER NOT NULL,
    error_control     INTEGER NOT NULL,
    state             INTEGER NOT NULL DEFAULT 1,
    controls_accepted INTEGER NOT NULL DEFAULT 0,
    win32_exit_code   INTEGER NOT NULL DEFAULT 0,
    service_exit_code INTEGER NOT NULL DEFAULT 0,
    checkpoint        INTEGER NOT NULL DEFAULT 0,
    wait_hint         INTEGER NOT NULL DEFAULT 0,
    pid               INTEGER NOT NULL DEFAULT 0,
    pid_start         INTEGER NOT NULL DEFAULT 0,
    start_token       INTEGER NOT NULL DEFAULT 0,
    connected         INTEGER NOT NULL DEFAULT 0,
    start_args        BLOB,
    deleting          INTEGER NOT NULL DEFAULT 0
);
-- The open service handles of every process (pid and start time). The rows
-- of processes that have ended go whenever a handle is added.
CREATE TABLE IF NOT EXISTS svc_handles (
    id        INTEGER PRIMARY KEY,
    service   INTEGER NOT NULL REFERENCES svc_services(id) ON DELETE CASCADE,
    pid       INTEGER NOT NULL,
    pid_start INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS svc_handles_by_service ON svc_handles(service);
-- Firewall. One profile row: available = 0 makes the firewall's classes
-- impossible to create; enabled is the on/off state. A fresh machine has the
-- firewall there and on, and no authorized programs. Programs are keyed by
-- their full image path (UTF-8, compared byte for byte); the id keeps the
-- order in which they were first listed.
CREATE TABLE IF NOT EXISTS fw_profile (
    id        INTEGER PRIMARY KEY CHECK (id = 1),
    available INTEGER NOT NULL DEFAULT 1,
    enabled   INTEGER NOT NULL DEFAULT 1
);
INSERT OR IGNORE INTO fw_profile (id) VALUES (1);
CREATE TABLE IF NOT EXISTS fw_programs (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    image_path TEXT NOT NULL UNIQUE,
    name       TEXT NOT NULL,
    enabled    INTEGER NOT NULL
);
-- The public view's bookkeeping (database_view.cpp): the generation of the
-- latest change set; the view holds the one it was last brought up to.
CREATE TABLE IF NOT EXISTS view_generation (
    id         INTEGER PRIMARY KEY CHECK (id = 1),
    generation INTEGER NOT NULL DEFAULT 0
);
INSERT OR IGNORE INTO view_generation (id) VALUES (1);
)sql";

}  // namespace wincompat
