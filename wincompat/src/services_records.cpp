// The service records and the service handle rows in the machine database.
#include "services_records.h"

#include <unistd.h>

#include <mutex>
#include <set>

#include "database.h"
#include "services_channel.h"

namespace wincompat {
namespace {

const char kSelectColumns[] =
    "SELECT id, name, display_name, image_path, type, start_type, error_control, state, "
    "controls_accepted, win32_exit_code, service_exit_code, checkpoint, wait_hint, pid, "
    "pid_start, start_token, connected, start_args, deleting FROM svc_services ";

bool IsKnownType(DWORD type) {
    switch (type & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS)) {
        case SERVICE_KERNEL_DRIVER:
        case SERVICE_FILE_SYSTEM_DRIVER:
            return (type & SERVICE_INTERACTIVE_PROCESS) == 0;
        case SERVICE_WIN32_OWN_PROCESS:
        case SERVICE_WIN32_SHARE_PROCESS:
            return true;
        default:
            return false;
    }
}

bool IsSound(const ServiceRecord& record) {
    return !record.name.empty() && !record.imagePath.empty() && IsKnownType(record.type) &&
           record.startType <= SERVICE_DISABLED && record.errorControl <= SERVICE_ERROR_CRITICAL &&
           record.state >= SERVICE_STOPPED && record.state <= SERVICE_PAUSED &&
           record.process.pid >= 0;
}

DWORD AsDword(long long value) {
    return static_cast<DWORD>(value);
}

ServiceRecord ReadRow(const Statement& row) {
    ServiceRecord record;
    record.id = row.columnInt(0);
    record.name = row.columnText(1);
    record.displayName = row.columnText(2);
    record.imagePath = row.columnText(3);
    record.type = AsDword(row.columnInt(4));
    record.startType = AsDword(row.columnInt(5));
    record.errorControl = AsDword(row.columnInt(6));
    record.state = AsDword(row.columnInt(7));
    record.controlsAccepted = AsDword(row.columnInt(8));
    record.win32ExitCode = AsDword(row.columnInt(9));
    record.serviceExitCode = AsDword(row.columnInt(10));
    record.checkPoint = AsDword(row.columnInt(11));
    record.waitHint = AsDword(row.columnInt(12));
    record.process.pid = static_cast<pid_t>(row.columnInt(13));
    record.process.startTime = static_cast<unsigned long long>(row.columnInt(14));
    record.startToken = row.columnInt(15);
    record.connected = row.columnInt(16) != 0;
    if (!row.columnIsNull(17)) {
        record.startArgs.assign(static_cast<const char*>(row.columnBlob(17)),
                                static_cast<size_t>(row.columnBytes(17)));
    }
    record.deleting = row.columnInt(18) != 0;
    return record;
}

// A handle row's process is alive: rows of ended processes do not count.
std::mutex closedRowsMutex;
std::set<long long> closedRows;  // see NoteClosedHandleRow

bool IsClosedRow(long long rowId) {
    std::lock_guard<std::mutex> lock(closedRowsMutex);
    return closedRows.count(rowId) != 0;
}

bool HandleOwnerAlive(const Statement& row) {
    ProcessIdentity owner{static_cast<pid_t>(row.columnInt(1)),
                          static_cast<unsigned long long>(row.columnInt(2))};
    return ProcessIsAlive(owner);
}

DWORD DropEndedHandleRows(sqlite3* db, long long serviceId, bool* anyLive) {
    *anyLive = false;
    std::vector<long long> ended;
    Statement rows(db, "SELECT id, pid, pid_start FROM svc_handles WHERE service = ?");
    rows.bind(1, serviceId);
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        if (!IsClosedRow(rows.columnInt(0)) && HandleOwnerAlive(rows)) {
            *anyLive = true;
        } else {
            ended.push_back(rows.columnInt(0));
        }
    }
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    for (long long id : ended) {
        DWORD error = RemoveServiceHandleRow(db, id);
        if (error) return error;
        // Gone: its number may be given to a new row.
        std::lock_guard<std::mutex> lock(closedRowsMutex);
        closedRows.erase(id);
    }
    return ERROR_SUCCESS;
}

// Every process that holds handles is looked at once: a process that has
// ended takes all its rows with it.
DWORD DropHandleRowsOfEndedProcesses(sqlite3* db) {
    std::vector<ProcessIdentity> ended;
    Statement owners(db, "SELECT DISTINCT pid, pid_start FROM svc_handles");
    int rc;
    while ((rc = owners.step()) == SQLITE_ROW) {
        const ProcessIdentity owner{static_cast<pid_t>(owners.columnInt(0)),
                                    static_cast<unsigned long long>(owners.columnInt(1))};
        if (!ProcessIsAlive(owner)) ended.push_back(owner);
    }
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    Statement remove(db, "DELETE FROM svc_handles WHERE pid = ? AND pid_start = ?");
    for (const ProcessIdentity& owner : ended) {
        remove.bind(1, owner.pid).bind(2, static_cast<long long>(owner.startTime));
        rc = remove.step();
        if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
        remove.reset();
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::string FoldServiceName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

DWORD FindServiceId(sqlite3* db, const std::string& name, long long* id) {
    Statement find(db, "SELECT id FROM svc_services WHERE fold = ?");
    find.bind(1, FoldServiceName(name));
    int rc = find.step();
    if (rc == SQLITE_DONE) return ERROR_SERVICE_DOES_NOT_EXIST;
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    *id = find.columnInt(0);
    return ERROR_SUCCESS;
}

DWORD LoadService(sqlite3* db, long long id, ServiceRecord* record) {
    Statement load(db, (std::string(kSelectColumns) + "WHERE id = ?").c_str());
    load.bind(1, id);
    int rc = load.step();
    if (rc == SQLITE_DONE) return ERROR_SERVICE_DOES_NOT_EXIST;
    if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
    *record = ReadRow(load);
    return IsSound(*record) ? ERROR_SUCCESS : ERROR_BADDB;
}

DWORD LoadAllServices(sqlite3* db, std::vector<ServiceRecord>* records) {
    records->clear();
    Statement all(db, (std::string(kSelectColumns) + "ORDER BY fold").c_str());
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
        ServiceRecord record = ReadRow(all);
        if (IsSound(record)) records->push_back(std::move(record));
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

DWORD DisplayNameTaken(sqlite3* db, const std::string& displayName, long long exceptId,
                       bool* taken) {
    Statement find(db,
                   "SELECT 1 FROM svc_services WHERE id <> ? AND "
                   "(display_fold = ? OR fold = ?) LIMIT 1");
    const std::string folded = FoldServiceName(displayName);
    find.bind(1, exceptId).bind(2, folded).bind(3, folded);
    int rc = find.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Win32FromSqlite(rc);
    *taken = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
}

DWORD InsertService(sqlite3* db, ServiceRecord* record) {
    Statement insert(db,
                     "INSERT INTO svc_services (name, fold, display_name, display_fold, "
                     "image_path, type, start_type, error_control, state, win32_exit_code) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, record->name)
        .bind(2, FoldServiceName(record->name))
        .bind(3, record->displayName)
        .bind(4, FoldServiceName(record->displayName))
        .bind(5, record->imagePath)
        .bind(6, record->type)
        .bind(7, record->startType)
        .bind(8, record->errorControl)
        .bind(9, record->state)
        .bind(10, record->win32ExitCode);
    int rc = insert.step();
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    record->id = sqlite3_last_insert_rowid(db);
    return ERROR_SUCCESS;
}

DWORD SaveServiceConfig(sqlite3* db, const ServiceRecord& record) {
    Statement save(db,
                   "UPDATE svc_services SET display_name = ?, display_fold = ?, image_path = ?, "
                   "type = ?, start_type = ?, error_control = ?, deleting = ? WHERE id = ?");
    save.bind(1, record.displayName)
        .bind(2, FoldServiceName(record.displayName))
        .bind(3, record.imagePath)
        .bind(4, record.type)
        .bind(5, record.startType)
        .bind(6, record.errorControl)
        .bind(7, record.deleting ? 1 : 0)
        .bind(8, record.id);
    int rc = save.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

DWORD SaveServiceState(sqlite3* db, const ServiceRecord& record) {
    Statement save(db,
                   "UPDATE svc_services SET state = ?, controls_accepted = ?, "
                   "win32_exit_code = ?, service_exit_code = ?, checkpoint = ?, wait_hint = ?, "
                   "pid = ?, pid_start = ?, start_token = ?, connected = ?, start_args = ? "
                   "WHERE id = ?");
    save.bind(1, record.state)
        .bind(2, record.controlsAccepted)
        .bind(3, record.win32ExitCode)
        .bind(4, record.serviceExitCode)
        .bind(5, record.checkPoint)
        .bind(6, record.waitHint)
        .bind(7, record.process.pid)
        .bind(8, static_cast<long long>(record.process.startTime))
        .bind(9, record.startToken)
        .bind(10, record.connected ? 1 : 0)
        .bindBlob(11, record.startArgs.data(), static_cast<int>(record.startArgs.size()))
        .bind(12, record.id);
    int rc = save.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

bool NoticeEndedProcess(ServiceRecord* record) {
    if (record->state == SERVICE_STOPPED || (record->type & SERVICE_WIN32) == 0) return false;
    if (record->process.pid <= 0 || ProcessIsAlive(record->process)) return false;
    RecordStopped(record, ERROR_PROCESS_ABORTED);
    return true;
}

void RecordStopped(ServiceRecord* record, DWORD exitCode) {
    record->state = SERVICE_STOPPED;
    record->controlsAccepted = 0;
    record->win32ExitCode = exitCode;
    record->serviceExitCode = 0;
    record->checkPoint = 0;
    record->waitHint = 0;
    record->connected = false;
}

SERVICE_STATUS StatusOf(const ServiceRecord& record) {
    SERVICE_STATUS status{};
    status.dwServiceType = record.type;
    status.dwCurrentState = record.state;
    status.dwControlsAccepted = record.controlsAccepted;
    status.dwWin32ExitCode = record.win32ExitCode;
    status.dwServiceSpecificExitCode = record.serviceExitCode;
    status.dwCheckPoint = record.checkPoint;
    status.dwWaitHint = record.waitHint;
    return status;
}

SERVICE_STATUS_PROCESS StatusProcessOf(const ServiceRecord& record) {
    const SERVICE_STATUS status = StatusOf(record);
    SERVICE_STATUS_PROCESS full{};
    full.dwServiceType = status.dwServiceType;
    full.dwCurrentState = status.dwCurrentState;
    full.dwControlsAccepted = status.dwControlsAccepted;
    full.dwWin32ExitCode = status.dwWin32ExitCode;
    full.dwServiceSpecificExitCode = status.dwServiceSpecificExitCode;
    full.dwCheckPoint = status.dwCheckPoint;
    full.dwWaitHint = status.dwWaitHint;
    const bool served = (record.type & SERVICE_WIN32) != 0 && record.state != SERVICE_STOPPED;
    full.dwProcessId = served ? static_cast<DWORD>(record.process.pid) : 0;
    return full;
}

DWORD AddServiceHandleRow(sqlite3* db, long long serviceId, long long* rowId) {
    DWORD error = DropHandleRowsOfEndedProcesses(db);
    if (error) return error;
    const ProcessIdentity self = CurrentProcessIdentity();
    Statement insert(db, "INSERT INTO svc_handles (service, pid, pid_start) VALUES (?, ?, ?)");
    insert.bind(1, serviceId).bind(2, self.pid).bind(3, static_cast<long long>(self.startTime));
    int rc = insert.step();
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    *rowId = sqlite3_last_insert_rowid(db);
    return ERROR_SUCCESS;
}

void NoteClosedHandleRow(long long rowId) {
    std::lock_guard<std::mutex> lock(closedRowsMutex);
    closedRows.insert(rowId);
}

DWORD RemoveServiceHandleRow(sqlite3* db, long long rowId) {
    Statement remove(db, "DELETE FROM svc_handles WHERE id = ?");
    remove.bind(1, rowId);
    int rc = remove.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Win32FromSqlite(rc);
}

DWORD RemoveIfUnreferenced(sqlite3* db, const ServiceRecord& record, bool* removed) {
    *removed = false;
    if (!record.deleting || record.state != SERVICE_STOPPED) return ERROR_SUCCESS;
    bool anyLive = false;
    DWORD error = DropEndedHandleRows(db, record.id, &anyLive);
    if (error || anyLive) return error;
    error = DeleteServiceRecord(db, record.id);
    *removed = error == ERROR_SUCCESS;
    return error;
}

DWORD DeleteServiceRecord(sqlite3* db, long long id) {
    Statement remove(db, "DELETE FROM svc_services WHERE id = ?");
    remove.bind(1, id);
    int rc = remove.step();
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
    RemoveControlSocket(id);
    return ERROR_SUCCESS;
}

ProcessIdentity CurrentProcessIdentity() {
    // Cached per process; a child made by fork has a new identity.
    static std::mutex cacheMutex;
    static ProcessIdentity cached;
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (cached.pid != getpid()) {
        cached.pid = getpid();
        cached.startTime = 0;
        ReadProcessStartTime(cached.pid, &cached.startTime);
    }
    return cached;
}

}  // namespace wincompat
