// Creating, changing, reading and deleting service records: CreateServiceA,
// ChangeServiceConfigA, QueryServiceConfigA, DeleteService.
#include <cstring>

#include "database.h"
#include "last_error.h"
#include "services_buffer.h"
#include "services_handles.h"
#include "services_records.h"
#include "services_refresh.h"
#include "wincompat/registry.h"

using namespace wincompat;

namespace {

constexpr size_t kMaxServiceNameLength = 256;
const char kLocalSystemAccount[] = "LocalSystem";

SC_HANDLE FailWithNull(DWORD code) {
    SetLastError(code);
    return nullptr;
}

DWORD CheckServiceName(LPCSTR name) {
    if (!name) return ERROR_INVALID_ADDRESS;
    const size_t length = strlen(name);
    if (length == 0 || length > kMaxServiceNameLength) return ERROR_INVALID_NAME;
    if (strchr(name, '/') || strchr(name, '\\')) return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

bool IsDriverType(DWORD type) {
    return type == SERVICE_KERNEL_DRIVER || type == SERVICE_FILE_SYSTEM_DRIVER;
}

bool IsValidType(DWORD type) {
    const DWORD base = type & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
    if (base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS) return true;
    return IsDriverType(type);
}

// The configuration checks that CreateServiceA and ChangeServiceConfigA share.
DWORD CheckConfig(const ServiceRecord& record) {
    if (!IsValidType(record.type)) return ERROR_INVALID_PARAMETER;
    if (record.startType > SERVICE_DISABLED) return ERROR_INVALID_PARAMETER;
    // Only drivers start with the system.
    if (record.startType < SERVICE_AUTO_START && !IsDriverType(record.type)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (record.errorControl > SERVICE_ERROR_CRITICAL) return ERROR_INVALID_PARAMETER;
    if (record.imagePath.empty()) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// A name in use by a record marked for deletion: 1072 while that record
// lasts; the record goes first if nothing holds it any more.
DWORD CheckNameFree(sqlite3* db, const ServiceRecord& wanted) {
    long long id = 0;
    DWORD error = FindServiceId(db, wanted.name, &id);
    if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
        error = ERROR_SUCCESS;
    } else if (!error) {
        ServiceRecord existing;
        error = LoadFreshService(db, id, &existing);
        if (error == ERROR_BADDB) return ERROR_SERVICE_EXISTS;
        if (error) return error;
        if (!existing.deleting) return ERROR_SERVICE_EXISTS;
        bool removed = false;
        error = RemoveIfUnreferenced(db, existing, &removed);
        if (!error && !removed) return ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    if (error) return error;
    bool taken = false;
    error = DisplayNameTaken(db, wanted.displayName, 0, &taken);
    if (!error && taken) error = ERROR_DUPLICATE_SERVICE_NAME;
    return error;
}

DWORD InsertNewService(ServiceRecord* record, ServiceObject* object) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        DWORD error = CheckNameFree(db, *record);
        if (!error) error = InsertService(db, record);
        if (!error) error = AddServiceHandleRow(db, record->id, &object->handleRow);
        object->serviceId = record->id;
        return error;
    });
}

// ChangeServiceConfigA's SERVICE_NO_CHANGE and null strings keep a field.
void ApplyChange(DWORD value, DWORD* field) {
    if (value != SERVICE_NO_CHANGE) *field = value;
}
void ApplyChange(LPCSTR value, std::string* field) {
    if (value) *field = value;
}

DWORD ChangeConfig(long long id, const std::function<void(ServiceRecord*)>& change) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        ServiceRecord record;
        DWORD error = LoadFreshService(db, id, &record);
        if (error) return error;
        if (record.deleting) return ERROR_SERVICE_MARKED_FOR_DELETE;
        const std::string oldDisplayName = record.displayName;
        change(&record);
        error = CheckConfig(record);
        if (error) return error;
        if (FoldServiceName(record.displayName) != FoldServiceName(oldDisplayName)) {
            bool taken = false;
            error = DisplayNameTaken(db, record.displayName, record.id, &taken);
            if (!error && taken) error = ERROR_DUPLICATE_SERVICE_NAME;
            if (error) return error;
        }
        return SaveServiceConfig(db, record);
    });
}

DWORD MarkForDeletion(long long id) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        ServiceRecord record;
        DWORD error = LoadFreshService(db, id, &record);
        // A damaged record tells nothing to wait for: it goes at once.
        if (error == ERROR_BADDB) return DeleteServiceRecord(db, id);
        if (error) return error;
        if (record.deleting) return ERROR_SERVICE_MARKED_FOR_DELETE;
        record.deleting = true;
        error = SaveServiceConfig(db, record);
        bool removed = false;
        if (!error) error = RemoveIfUnreferenced(db, record, &removed);
        return error;
    });
}

void FillConfig(const ServiceRecord& record, LPQUERY_SERVICE_CONFIGA config, PackedBuffer* out) {
    config->dwServiceType = record.type;
    config->dwStartType = record.startType;
    config->dwErrorControl = record.errorControl;
    config->dwTagId = 0;
    config->lpBinaryPathName = out->PutString(record.imagePath);
    config->lpLoadOrderGroup = out->PutString("");
    config->lpDependencies = out->PutString(std::string(1, '\0'));  // an empty list
    config->lpServiceStartName =
        out->PutString(IsDriverType(record.type) ? "" : kLocalSystemAccount);
    config->lpDisplayName = out->PutString(record.displayName);
}

size_t ConfigSize(const ServiceRecord& record) {
    return PackedBuffer::SizeOf(sizeof(QUERY_SERVICE_CONFIGA), record.imagePath, std::string(),
                                std::string(1, '\0'), std::string(kLocalSystemAccount),
                                record.displayName);
}

}  // namespace

SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName,
                         DWORD desiredAccess, DWORD serviceType, DWORD startType,
                         DWORD errorControl, LPCSTR binaryPathName, LPCSTR /*loadOrderGroup*/,
                         LPDWORD tagId, LPCSTR /*dependencies*/, LPCSTR /*serviceStartName*/,
                         LPCSTR /*password*/) {
    std::shared_ptr<ScManagerObject> owner;
    DWORD error = LookupManager(manager, SC_MANAGER_CREATE_SERVICE, &owner);
    if (!error) error = CheckServiceName(serviceName);
    if (!error && !binaryPathName) error = ERROR_INVALID_PARAMETER;
    if (error) return FailWithNull(error);
    ServiceRecord record;
    record.name = serviceName;
    record.displayName = displayName && *displayName ? displayName : serviceName;
    record.imagePath = binaryPathName;
    record.type = serviceType;
    record.startType = startType;
    record.errorControl = errorControl;
    record.win32ExitCode = ERROR_SERVICE_NEVER_STARTED;
    auto service = std::make_shared<ServiceObject>();
    error = CheckConfig(record);
    if (!error) error = GrantServiceAccess(desiredAccess, &service->access);
    if (!error) error = InsertNewService(&record, service.get());
    if (error) return FailWithNull(error);
    if (tagId) *tagId = 0;
    return InsertScHandle(std::move(service));
}

BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCSTR binaryPathName, LPCSTR /*loadOrderGroup*/, LPDWORD tagId,
                          LPCSTR /*dependencies*/, LPCSTR /*serviceStartName*/, LPCSTR /*password*/,
                          LPCSTR displayName) {
    std::shared_ptr<ServiceObject> object;
    DWORD error = LookupService(service, SERVICE_CHANGE_CONFIG, &object);
    if (error) return FailWith(error);
    error = ChangeConfig(object->serviceId, [&](ServiceRecord* record) {
        ApplyChange(serviceType, &record->type);
        ApplyChange(startType, &record->startType);
        ApplyChange(errorControl, &record->errorControl);
        ApplyChange(binaryPathName, &record->imagePath);
        ApplyChange(displayName, &record->displayName);
        if (record->displayName.empty()) record->displayName = record->name;
    });
    if (error) return FailWith(error);
    if (tagId) *tagId = 0;
    return TRUE;
}

BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufSize,
                         LPDWORD bytesNeeded) {
    std::shared_ptr<ServiceObject> object;
    DWORD error = LookupService(service, SERVICE_QUERY_CONFIG, &object);
    if (error) return FailWith(error);
    if (!bytesNeeded) return FailWith(ERROR_INVALID_ADDRESS);
    ServiceRecord record;
    error = ReadFreshService(object->serviceId, &record);
    if (error) return FailWith(error);
    const size_t needed = ConfigSize(record);
    if (!config || bufSize < needed) {
        *bytesNeeded = static_cast<DWORD>(needed);
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    PackedBuffer out(config, bufSize);
    out.TakeFixed(sizeof(QUERY_SERVICE_CONFIGA));
    FillConfig(record, config, &out);
    return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
    std::shared_ptr<ServiceObject> object;
    DWORD error = LookupService(service, DELETE, &object);
    if (!error) error = MarkForDeletion(object->serviceId);
    return error ? FailWith(error) : TRUE;
}
