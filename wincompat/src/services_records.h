// Internal: the service records of the machine database (svc_services) and
// the open service handles of every process (svc_handles). Every function
// here runs inside a RunTransaction that its caller holds.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "proc_info.h"
#include "wincompat/errors.h"
#include "wincompat/services.h"

namespace wincompat {

struct ServiceRecord {
    long long id = 0;  // never reused, so a handle cannot reach a newer record
    std::string name;  // as created; look-ups ignore case
    std::string displayName;
    std::string imagePath;  // the command line: image path and arguments
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    // The last reported status.
    DWORD state = SERVICE_STOPPED;
    DWORD controlsAccepted = 0;
    DWORD win32ExitCode = 0;
    DWORD serviceExitCode = 0;
    DWORD checkPoint = 0;
    DWORD waitHint = 0;
    // The service process: known from the launch on; kept after the stop so
    // that shutdown can make sure it ended.
    ProcessIdentity process;
    long long startToken = 0;  // pairs one start with the process it launched
    bool connected = false;    // that process called the dispatcher
    std::string startArgs;     // StartServiceA's arguments, each ended by a NUL
    bool deleting = false;     // DeleteService marked it
};

std::string FoldServiceName(const std::string& name);

// The record's id by name (any case): ERROR_SERVICE_DOES_NOT_EXIST when none.
DWORD FindServiceId(sqlite3* db, const std::string& name, long long* id);

// The record, checked: ERROR_SERVICE_DOES_NOT_EXIST when it is gone,
// ERROR_BADDB when its fields make no sense.
DWORD LoadService(sqlite3* db, long long id, ServiceRecord* record);

// Every record, in name order; damaged ones are left out.
DWORD LoadAllServices(sqlite3* db, std::vector<ServiceRecord>* records);

// Whether another service already uses `displayName` as its name or display
// name.
DWORD DisplayNameTaken(sqlite3* db, const std::string& displayName, long long exceptId,
                       bool* taken);

DWORD InsertService(sqlite3* db, ServiceRecord* record);
DWORD SaveServiceConfig(sqlite3* db, const ServiceRecord& record);
// The status, the process and the start pairing.
DWORD SaveServiceState(sqlite3* db, const ServiceRecord& record);

// When the record says that a process serves it but that process has ended
// (or its pid now names another process), records the stop as Windows does
// for a crashed service: STOPPED with ERROR_PROCESS_ABORTED. Returns true
// when it changed the record (the caller saves it).
bool NoticeEndedProcess(ServiceRecord* record);

// Sets the status to a clean stop with `exitCode`.
void RecordStopped(ServiceRecord* record, DWORD exitCode);

// The status record that Windows reports for `record`.
SERVICE_STATUS StatusOf(const ServiceRecord& record);
// The same with the process id (0 unless a process serves the service).
SERVICE_STATUS_PROCESS StatusProcessOf(const ServiceRecord& record);

// Removes the record (and its handle rows) now.
DWORD DeleteServiceRecord(sqlite3* db, long long id);

// Open handles: one row per SC_HANDLE to a service, owned by a process.
// Adding one first drops the rows of every process that has ended, so the
// table holds little more than the live handles.
DWORD AddServiceHandleRow(sqlite3* db, long long serviceId, long long* rowId);
DWORD RemoveServiceHandleRow(sqlite3* db, long long rowId);
// A row of this process whose handle was closed but whose removal failed
// (a write that failed): it holds nothing, and the next look at its
// service's handles drops it, as it drops the rows of ended processes.
void NoteClosedHandleRow(long long rowId);

// Deletes a record marked for deletion once the service is stopped and no
// live process holds a handle to it (rows of ended processes are dropped on
// the way). `removed` tells whether it went.
DWORD RemoveIfUnreferenced(sqlite3* db, const ServiceRecord& record, bool* removed);

// This process's identity, for its handle rows and its own service record.
ProcessIdentity CurrentProcessIdentity();

}  // namespace wincompat
