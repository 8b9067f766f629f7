// EnumServicesStatusA: the services of the machine in name order, with their
// current status, packed into the caller's buffer as Windows packs them.
#include "database.h"
#include "last_error.h"
#include "services_buffer.h"
#include "services_handles.h"
#include "services_records.h"

using namespace wincompat;

namespace {

bool MatchesFilter(const ServiceRecord& record, DWORD serviceType, DWORD serviceState) {
    if ((record.type & serviceType) == 0) return false;
    const bool active = record.state != SERVICE_STOPPED;
    return active ? (serviceState & SERVICE_ACTIVE) != 0 : (serviceState & SERVICE_INACTIVE) != 0;
}

// Every record as it stands now; an administrator also records the services
// whose process has ended.
DWORD ReadFreshServices(std::vector<ServiceRecord>* records) {
    const bool write = CallerIsAdministrator();
    return RunTransaction(write, [&](sqlite3* db) -> DWORD {
        DWORD error = LoadAllServices(db, records);
        for (ServiceRecord& record : *records) {
            if (!error && NoticeEndedProcess(&record) && write) {
                error = SaveServiceState(db, record);
            }
        }
        return error;
    });
}

size_t EntrySize(const ServiceRecord& record) {
    return PackedBuffer::SizeOf(sizeof(ENUM_SERVICE_STATUSA), record.name, record.displayName);
}

}  // namespace

BOOL EnumServicesStatusA(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                         LPENUM_SERVICE_STATUSA services, DWORD bufSize, LPDWORD bytesNeeded,
                         LPDWORD servicesReturned, LPDWORD resumeHandle) {
    std::shared_ptr<ScManagerObject> owner;
    DWORD error = LookupManager(manager, SC_MANAGER_ENUMERATE_SERVICE, &owner);
    if (error) return FailWith(error);
    if (!bytesNeeded || !servicesReturned) return FailWith(ERROR_INVALID_ADDRESS);
    if (serviceType == 0 || (serviceType & ~static_cast<DWORD>(SERVICE_TYPE_ALL)) ||
        serviceState == 0 || (serviceState & ~static_cast<DWORD>(SERVICE_STATE_ALL))) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    std::vector<ServiceRecord> records;
    error = ReadFreshServices(&records);
    if (error) return FailWith(error);

    std::vector<const ServiceRecord*> matching;
    for (const ServiceRecord& record : records) {
        if (MatchesFilter(record, serviceType, serviceState)) matching.push_back(&record);
    }
    size_t index = resumeHandle ? *resumeHandle : 0;
    PackedBuffer out(services, services ? bufSize : 0);
    DWORD returned = 0;
    for (; index < matching.size() && out.Fits(EntrySize(*matching[index])); ++index, ++returned) {
        const ServiceRecord& record = *matching[index];
        auto* entry =
            static_cast<ENUM_SERVICE_STATUSA*>(out.TakeFixed(sizeof(ENUM_SERVICE_STATUSA)));
        entry->lpServiceName = out.PutString(record.name);
        entry->lpDisplayName = out.PutString(record.displayName);
        entry->ServiceStatus = StatusOf(record);
    }
    *servicesReturned = returned;
    size_t needed = 0;
    for (size_t rest = index; rest < matching.size(); ++rest) needed += EntrySize(*matching[rest]);
    *bytesNeeded = static_cast<DWORD>(needed);
    if (index < matching.size()) {
        if (resumeHandle) *resumeHandle = static_cast<DWORD>(index);
        return FailWith(ERROR_MORE_DATA);
    }
    if (resumeHandle) *resumeHandle = 0;
    return TRUE;
}
