// StartServiceA: a kernel driver is checked and marked running at once; an
// own-process service is launched as a real process and the call returns once
// that process has connected through StartServiceCtrlDispatcherA (1053 when
// it ends first or does not connect in time, and then it is killed).
#include <cstdlib>
#include <random>

#include "database.h"
#include "last_error.h"
#include "services_handles.h"
#include "services_launch.h"
#include "services_records.h"
#include "services_refresh.h"
#include "wincompat/command_line.h"
#include "wincompat/driver_image.h"

using namespace wincompat;

namespace {

// As Windows waits for a service to connect. Tests that exercise the time
// limit shorten it through the environment.
constexpr unsigned kConnectTimeoutMs = 30000;
const char kConnectTimeoutVariable[] = "WINCOMPAT_SERVICE_CONNECT_TIMEOUT_MS";

unsigned ConnectTimeoutMs() {
    const char* setting = getenv(kConnectTimeoutVariable);
    long value = setting ? strtol(setting, nullptr, 10) : 0;
    return value > 0 ? static_cast<unsigned>(value) : kConnectTimeoutMs;
}

long long NewStartToken() {
    std::random_device random;
    long long token = 0;
    while (token == 0) {
        token =
            static_cast<long long>((static_cast<unsigned long long>(random()) << 31) ^ random()) &
            0x3fffffffffffffffLL;
    }
    return token;
}

bool IsDriver(const ServiceRecord& record) {
    return (record.type & SERVICE_WIN32) == 0;
}

std::string PackArguments(DWORD count, LPCSTR* args) {
    std::string packed;
    for (DWORD i = 0; i < count; ++i) {
        packed += args[i] ? args[i] : "";
        packed.push_back('\0');
    }
    return packed;
}

DWORD StartDriver(sqlite3* db, ServiceRecord* record) {
    const SplitLine split = SplitCommandLine(record->imagePath);
    DWORD error = split.program.empty() ? ERROR_FILE_NOT_FOUND : CheckDriverImage(split.program);
    if (error) return error;
    record->state = SERVICE_RUNNING;
    record->controlsAccepted = SERVICE_ACCEPT_STOP;
    record->win32ExitCode = NO_ERROR;
    record->serviceExitCode = 0;
    record->checkPoint = 0;
    record->waitHint = 0;
    record->process = {};
    return SaveServiceState(db, *record);
}

// The first transaction: the checks, and the record set to START_PENDING
// with a new start pairing (or, for a driver, to RUNNING).
DWORD BeginStart(long long id, const std::string& args, ServiceRecord* record) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        DWORD error = LoadFreshService(db, id, record);
        if (error) return error;
        if (record->deleting) return ERROR_SERVICE_MARKED_FOR_DELETE;
        if (record->startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
        if (record->state != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
        if (IsDriver(*record)) return StartDriver(db, record);
        record->state = SERVICE_START_PENDING;
        record->controlsAccepted = 0;
        record->win32ExitCode = NO_ERROR;
        record->serviceExitCode = 0;
        record->checkPoint = 0;
        record->waitHint = 2000;
        record->process = {};
        record->startToken = NewStartToken();
        record->connected = false;
        record->startArgs = args;
        return SaveServiceState(db, *record);
    });
}

// Updates the record of this start, unless the service already connected
// (its own update then stands) or another start took over.
DWORD UpdatePendingStart(const ServiceRecord& started,
                         const std::function<void(ServiceRecord*)>& change) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        ServiceRecord record;
        DWORD error = LoadService(db, started.id, &record);
        if (error) return error;
        if (record.startToken != started.startToken || record.connected) return ERROR_SUCCESS;
        change(&record);
        error = SaveServiceState(db, record);
        bool removed = false;
        if (!error) error = RemoveIfUnreferenced(db, record, &removed);
        return error;
    });
}

bool HasConnected(const ServiceRecord& started) {
    ServiceRecord record;
    DWORD error = RunTransaction(
        false, [&](sqlite3* db) -> DWORD { return LoadService(db, started.id, &record); });
    return error == ERROR_SUCCESS && record.startToken == started.startToken && record.connected;
}

DWORD LaunchAndWait(const ServiceRecord& started) {
    LaunchedProcess launched;
    DWORD error =
        LaunchServiceProcess(started.imagePath, started.name, started.startToken, &launched);
    if (error) {
        UpdatePendingStart(started, [&](ServiceRecord* record) { RecordStopped(record, error); });
        return error;
    }
    UpdatePendingStart(started,
                       [&](ServiceRecord* record) { record->process = launched.identity; });
    ConnectOutcome outcome = WaitForConnection(&launched, ConnectTimeoutMs());
    // The dispatcher may have connected without its byte reaching us (a
    // service that closed the descriptor): its record tells.
    if (outcome == ConnectOutcome::kConnected || HasConnected(started)) return ERROR_SUCCESS;
    if (outcome == ConnectOutcome::kTimedOut) KillServiceProcess(launched.identity);
    const DWORD exitCode = outcome == ConnectOutcome::kTimedOut ? ERROR_SERVICE_REQUEST_TIMEOUT
                                                                : ERROR_PROCESS_ABORTED;
    UpdatePendingStart(started, [&](ServiceRecord* record) { RecordStopped(record, exitCode); });
    return ERROR_SERVICE_REQUEST_TIMEOUT;
}

}  // namespace

BOOL StartServiceA(SC_HANDLE service, DWORD numArgs, LPCSTR* args) {
    std::shared_ptr<ServiceObject> object;
    DWORD error = LookupService(service, SERVICE_START, &object);
    if (error) return FailWith(error);
    if (numArgs && !args) return FailWith(ERROR_INVALID_PARAMETER);
    ServiceRecord record;
    error = BeginStart(object->serviceId, PackArguments(numArgs, args), &record);
    if (!error && !IsDriver(record)) error = LaunchAndWait(record);
    return error ? FailWith(error) : TRUE;
}
