// Shutdown and restart of the machine's services: ending service processes
// for good (by their records, or by their environment when the records
// cannot be had) and dropping records marked for deletion.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

// The one stop-and-wait of a shutdown: the process has `graceMs` to end by
// itself (it was asked to already), then it is killed. False when even the
// kill did not end it in time.
bool WaitOrKill(const ProcessIdentity& process, unsigned graceMs, bool* killed) {
    *killed = false;
    if (process.pid <= 0 || WaitForEnd(process, graceMs)) return true;
    KillServiceProcess(process);
    *killed = true;
    return WaitForEnd(process, kKillWaitMs);
}

struct StartedProcess {
    ProcessIdentity identity;
    std::string serviceName;
};

std::vector<StartedProcess> FindStartedProcesses() {
    std::vector<StartedProcess> found;
    for (pid_t pid : ListProcessIds()) {
        StartedProcess started;
        if (pid == getpid() || FindMachineProcess(pid, &started.identity) != ERROR_SUCCESS ||
            !ReadProcessVariable(pid, kServiceNameVariable, &started.serviceName)) {
            continue;
        }
        found.push_back(started);
    }
    return found;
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
    if (!WaitOrKill(record.process, graceMs, killed)) return ERROR_TIMEOUT;
    return RecordEnded(id);
}

std::vector<StartedProcessEnd> EndStartedProcesses(unsigned graceMs) {
    const std::vector<StartedProcess> found = FindStartedProcesses();
    // All are asked first and share one grace time, so that they end side
    // by side.
    for (const StartedProcess& process : found) SignalProcess(process.identity, SIGTERM);
    const auto graceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    std::vector<StartedProcessEnd> ends;
    for (const StartedProcess& process : found) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            graceEnd - std::chrono::steady_clock::now());
        const unsigned leftMs = static_cast<unsigned>(std::max<long long>(left.count(), 0));
        StartedProcessEnd end;
        end.serviceName = process.serviceName;
        end.pid = process.identity.pid;
        end.ended = WaitOrKill(process.identity, leftMs, &end.killed);
        ends.push_back(end);
    }
    return ends;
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
