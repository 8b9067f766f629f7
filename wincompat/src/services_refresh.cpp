// Service records brought up to date with the processes that serve them.
#include "services_refresh.h"

#include "database.h"
#include "services_handles.h"

namespace wincompat {
namespace {

DWORD GoneMeansDeleted(DWORD error) {
    return error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SERVICE_MARKED_FOR_DELETE : error;
}

}  // namespace

DWORD LoadFreshService(sqlite3* db, long long id, ServiceRecord* record) {
    DWORD error = GoneMeansDeleted(LoadService(db, id, record));
    if (error || !NoticeEndedProcess(record)) return error;
    return SaveServiceState(db, *record);
}

DWORD ReadFreshService(long long id, ServiceRecord* record) {
    // The common case reads only; writing happens when a process has ended.
    DWORD error = RunTransaction(
        false, [&](sqlite3* db) -> DWORD { return GoneMeansDeleted(LoadService(db, id, record)); });
    if (error || !NoticeEndedProcess(record)) return error;
    if (!CallerIsAdministrator()) return ERROR_SUCCESS;  // seen, but not ours to write
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        DWORD saved = LoadFreshService(db, id, record);
        bool removed = false;
        if (!saved) saved = RemoveIfUnreferenced(db, *record, &removed);
        return saved;
    });
}

}  // namespace wincompat
