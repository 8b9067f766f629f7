// Opening and closing the manager and services: OpenSCManagerA,
// OpenServiceA, CloseServiceHandle. Every open service handle is recorded
// with its process, so that a service marked for deletion stays until the
// last live handle to it closes.
#include <cstring>

#include "database.h"
#include "last_error.h"
#include "services_handles.h"
#include "services_records.h"

using namespace wincompat;

namespace {

bool IsLocalMachine(LPCSTR machineName) {
    if (!machineName || !*machineName) return true;
    const char* name = machineName;
    while (*name == '\\') ++name;
    return strcasecmp(name, "localhost") == 0 || strcmp(name, ".") == 0;
}

bool IsKnownDatabase(LPCSTR databaseName) {
    return !databaseName || strcasecmp(databaseName, SERVICES_ACTIVE_DATABASEA) == 0;
}

SC_HANDLE FailWithNull(DWORD code) {
    SetLastError(code);
    return nullptr;
}

// Finds the service and records the handle. A record marked for deletion
// whose last handle has gone is removed here rather than found.
DWORD OpenServiceRecord(const std::string& name, ServiceObject* object) {
    const bool tracked = CallerIsAdministrator();  // others cannot write the database
    return RunTransaction(tracked, [&](sqlite3* db) -> DWORD {
        long long id = 0;
        DWORD error = FindServiceId(db, name, &id);
        if (error) return error;
        ServiceRecord record;
        error = LoadService(db, id, &record);
        if (error == ERROR_SUCCESS && tracked && record.deleting) {
            if (NoticeEndedProcess(&record)) error = SaveServiceState(db, record);
            bool removed = false;
            if (!error) error = RemoveIfUnreferenced(db, record, &removed);
            if (!error && removed) return static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST);
        }
        if (error && error != ERROR_BADDB) return error;  // a damaged record still opens
        object->serviceId = id;
        return tracked ? AddServiceHandleRow(db, id, &object->handleRow) : ERROR_SUCCESS;
    });
}

// The manager is reachable only when the service database can be read, as
// Windows' manager is only when its database is.
DWORD ReachServiceDatabase() {
    return RunTransaction(false, [](sqlite3* db) -> DWORD {
        Statement probe(db, "SELECT count(*) FROM svc_services");
        const int rc = probe.step();
        return rc == SQLITE_ROW ? static_cast<DWORD>(ERROR_SUCCESS) : Win32FromSqlite(rc);
    });
}

void ForgetServiceHandle(const ServiceObject& object) {
    if (!object.handleRow) return;
    const DWORD error = RunTransaction(true, [&](sqlite3* db) -> DWORD {
        DWORD error = RemoveServiceHandleRow(db, object.handleRow);
        ServiceRecord record;
        if (!error && LoadService(db, object.serviceId, &record) == ERROR_SUCCESS &&
            record.deleting) {
            if (NoticeEndedProcess(&record)) error = SaveServiceState(db, record);
            bool removed = false;
            if (!error) error = RemoveIfUnreferenced(db, record, &removed);
        }
        return error;
    });
    // A row that stayed would keep a deleted record for the rest of this
    // process's life.
    if (error) NoteClosedHandleRow(object.handleRow);
}

}  // namespace

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess) {
    if (!IsLocalMachine(machineName)) return FailWithNull(RPC_S_SERVER_UNAVAILABLE);
    if (!IsKnownDatabase(databaseName)) return FailWithNull(ERROR_DATABASE_DOES_NOT_EXIST);
    auto manager = std::make_shared<ScManagerObject>();
    DWORD error = GrantManagerAccess(desiredAccess | SC_MANAGER_CONNECT, &manager->access);
    if (!error) error = ReachServiceDatabase();
    if (error) return FailWithNull(error);
    return InsertScHandle(std::move(manager));
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess) {
    std::shared_ptr<ScManagerObject> owner;
    DWORD error = LookupManager(manager, SC_MANAGER_CONNECT, &owner);
    if (error) return FailWithNull(error);
    if (!serviceName) return FailWithNull(ERROR_INVALID_ADDRESS);
    if (!*serviceName) return FailWithNull(ERROR_INVALID_NAME);
    auto service = std::make_shared<ServiceObject>();
    error = GrantServiceAccess(desiredAccess, &service->access);
    if (!error) error = OpenServiceRecord(serviceName, service.get());
    if (error) return FailWithNull(error);
    return InsertScHandle(std::move(service));
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (!handle) return FALSE;  // harmless, and the last error stays as it was
    std::shared_ptr<KernelObject> object = LookupObject(reinterpret_cast<HANDLE>(handle));
    auto service = std::dynamic_pointer_cast<ServiceObject>(object);
    if (!service && !std::dynamic_pointer_cast<ScManagerObject>(object)) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    RemoveHandle(reinterpret_cast<HANDLE>(handle));
    if (service) ForgetServiceHandle(*service);
    return TRUE;
}
