// Shutdown and restart of the machine's services: ending service processes
// for good and dropping records marked for deletion.
#include <chrono>
#include <thread>

#include "database.h"
#include "services_launch.h"
#include "services_records.h"
#include "services_refresh.h"
#include "wincompat/service_admin.h"

namespace wincompat {
namespace {

constexpr unsigned kKillWaitMs = 5000;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool WaitForEnd(const ProcessIdentity& process, unsigned limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (ProcessIsAlive(process)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

DWORD RecordEnded(long long id) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        ServiceRecord record;
        DWORD error = LoadFreshService(db, id, &record);
        if (error) return error;
        if (record.state != SERVICE_STOPPED) RecordStopped(&record, ERROR_PROCESS_ABORTED);
        return SaveServiceState(db, record);
    });
}

}  // namespace

unsigned long EndServiceProcess(const std::string& serviceName, unsigned graceMs, bool* killed) {
    *killed = false;
    long long id = 0;
    ServiceRecord record;
    DWORD error = RunTransaction(false, [&](sqlite3* db) -> DWORD {
        DWORD found = FindServiceId(db, serviceName, &id);
        return found ? found : LoadService(db, id, &record);
    });
    if (error) return error;
    if (record.process.pid > 0 && !WaitForEnd(record.process, graceMs)) {
        KillServiceProcess(record.process);
        *killed = true;
        if (!WaitForEnd(record.process, kKillWaitMs)) return ERROR_TIMEOUT;
    }
    return RecordEnded(id);
}

unsigned long RemoveMarkedServices(unsigned* removed) {
    *removed = 0;
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        Statement remove(db, "DELETE FROM svc_services WHERE deleting <> 0");
        int rc = remove.step();
        if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
        *removed = static_cast<unsigned>(sqlite3_changes(db));
        return ERROR_SUCCESS;
    });
}

}  // namespace wincompat
