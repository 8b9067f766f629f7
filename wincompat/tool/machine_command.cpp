// wincompat shutdown and wincompat reboot: what a shutdown and a restart of
// the machine do. Shutdown stops every service and makes sure its process
// ends (killing what does not stop), then ends any process that the manager
// started and the database does not know. Reboot does the same, drops the
// service records marked for deletion, applies and clears the file
// operations that wait for the restart (PendingFileRenameOperations), and
// starts the services that start with the system.
//
// A damaged machine (its database unreadable or gone) is still shut down:
// its service processes are found by their environment and ended. What
// lives only in the database (the pending file operations, the services to
// remove or start) cannot be carried out then; both commands say so and
// fail.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands.h"
#include "machine_check.h"
#include "sc_print.h"
#include "service_list.h"
#include "wincompat/service_admin.h"

namespace wincompat_tool {
namespace {

// How long a service gets to end after the stop control, as a shutdown
// waits before it kills.
constexpr unsigned kStopGraceMs = 3000;

const char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";
const char kNtPathPrefix[] = "\\??\\";

struct ScHandleCloser {
    void operator()(SC_HANDLE__* handle) const { CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<SC_HANDLE__, ScHandleCloser>;

// Stops one service and makes sure its process is gone. Returns false when
// that could not be made sure.
bool StopForShutdown(SC_HANDLE manager, const ListedService& listed) {
    ScHandle service(OpenServiceA(manager, listed.name.c_str(), SERVICE_STOP));
    const bool active = listed.status.dwCurrentState != SERVICE_STOPPED;
    // A process that is stopping gets its grace time; one that refuses the
    // stop is killed at once.
    bool stopping = !active || listed.status.dwCurrentState == SERVICE_STOP_PENDING;
    if (service && active) {
        SERVICE_STATUS status;
        stopping = ControlService(service.get(), SERVICE_CONTROL_STOP, &status) || stopping;
    }
    bool killed = false;
    DWORD error = wincompat::EndServiceProcess(listed.name, stopping ? kStopGraceMs : 0, &killed);
    if (error) {
        fprintf(stderr, "%s: could not make sure that its process ended (error %u)\n",
                listed.name.c_str(), error);
        return false;
    }
    if (killed) {
        printf("%s: KILLED (it did not stop)\n", listed.name.c_str());
    } else if (active) {
        printf("%s: STOPPED\n", listed.name.c_str());
    }
    return true;
}

bool StopAllServices(SC_HANDLE manager) {
    std::vector<ListedService> services;
    DWORD error = ListServices(manager, &services);
    if (error) return PrintScFailure("EnumServicesStatus", error) == 0;
    bool allEnded = true;
    for (const ListedService& listed : services) {
        allEnded = StopForShutdown(manager, listed) && allEnded;
    }
    return allEnded;
}

std::string NativePath(const std::string& stored) {
    const size_t prefix = sizeof kNtPathPrefix - 1;
    return stored.compare(0, prefix, kNtPathPrefix) == 0 ? stored.substr(prefix) : stored;
}

// One pending operation: a delete (empty destination) or a move, replacing
// an existing file only when the destination starts with "!".
bool ApplyFileOperation(const std::string& source, std::string destination) {
    const std::string from = NativePath(source);
    if (destination.empty()) {
        struct stat st;
        if (lstat(from.c_str(), &st) != 0) return true;  // already gone
        int rc = S_ISDIR(st.st_mode) ? rmdir(from.c_str()) : unlink(from.c_str());
        if (rc == 0) {
            printf("Deleted %s\n", from.c_str());
            return true;
        }
        fprintf(stderr, "Could not delete %s: %s\n", from.c_str(), strerror(errno));
        return false;
    }
    const bool replace = destination[0] == '!';
    if (replace) destination.erase(0, 1);
    const std::string to = NativePath(destination);
    struct stat st;
    if (!replace && lstat(to.c_str(), &st) == 0) {
        fprintf(stderr, "Could not move %s to %s: the destination exists\n", from.c_str(),
                to.c_str());
        return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        fprintf(stderr, "Could not move %s to %s: %s\n", from.c_str(), to.c_str(), strerror(errno));
        return false;
    }
    printf("Moved %s to %s\n", from.c_str(), to.c_str());
    return true;
}

// The strings of a REG_MULTI_SZ value.
std::vector<std::string> SplitMultiString(const std::vector<char>& data) {
    std::vector<std::string> strings;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = at;
        while (end < data.size() && data[end] != '\0') ++end;
        strings.emplace_back(data.data() + at, end - at);
        at = end + 1;
    }
    // The list ends with an empty string; a destination may be empty too,
    // so only the final one is the terminator.
    if (!strings.empty() && strings.back().empty()) strings.pop_back();
    return strings;
}

LSTATUS ReadPendingOperations(HKEY key, std::vector<std::string>* strings) {
    DWORD type = 0, size = 0;
    LSTATUS status = RegQueryValueExA(key, kPendingValue, nullptr, &type, nullptr, &size);
    if (status) return status;
    if (type != REG_MULTI_SZ) return ERROR_INVALID_DATA;
    std::vector<char> data(size);
    status = RegQueryValueExA(key, kPendingValue, nullptr, &type,
                              reinterpret_cast<LPBYTE>(data.data()), &size);
    if (status) return status;
    data.resize(size);
    *strings = SplitMultiString(data);
    return ERROR_SUCCESS;
}

bool ApplyPendingFileOperations() {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) return true;
    if (status) return PrintScFailure("RegOpenKeyEx", status) == 0;
    std::vector<std::string> strings;
    status = ReadPendingOperations(key, &strings);
    bool allApplied = status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    if (!allApplied) PrintScFailure("RegQueryValueEx", status);
    for (size_t i = 0; status == ERROR_SUCCESS && i < strings.size(); i += 2) {
        const std::string destination = i + 1 < strings.size() ? strings[i + 1] : "";
        allApplied = ApplyFileOperation(strings[i], destination) && allApplied;
    }
    // Cleared whatever happened, as a restart clears it.
    if (status == ERROR_SUCCESS) {
        LSTATUS cleared = RegDeleteValueA(key, kPendingValue);
        if (cleared) allApplied = PrintScFailure("RegDeleteValue", cleared) == 0;
    }
    RegCloseKey(key);
    return allApplied;
}

bool StartsWithSystem(SC_HANDLE service) {
    DWORD needed = 0;
    QueryServiceConfigA(service, nullptr, 0, &needed);
    std::vector<unsigned char> buffer(needed ? needed : sizeof(QUERY_SERVICE_CONFIGA));
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
    if (!QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
        return false;
    }
    return config->dwStartType <= SERVICE_AUTO_START;
}

bool StartAutomaticServices(SC_HANDLE manager) {
    std::vector<ListedService> services;
    DWORD error = ListServices(manager, &services);
    if (error) return PrintScFailure("EnumServicesStatus", error) == 0;
    bool allStarted = true;
    for (const ListedService& listed : services) {
        ScHandle service(
            OpenServiceA(manager, listed.name.c_str(), SERVICE_START | SERVICE_QUERY_CONFIG));
        if (!service || !StartsWithSystem(service.get())) continue;
        if (StartServiceA(service.get(), 0, nullptr)) {
            printf("%s: STARTED\n", listed.name.c_str());
        } else {
            allStarted = PrintScFailure("StartService", GetLastError(), listed.name) == 0;
        }
    }
    return allStarted;
}

ScHandle OpenManager() {
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) PrintScFailure("OpenSCManager", GetLastError());
    return manager;
}

// The manager, when the machine's database is there and can be read.
ScHandle OpenRecordedServices() {
    if (!MachineDatabaseIsThere()) return nullptr;
    return OpenManager();
}

// Ends the processes that the manager started and that are still there:
// all of them when the database could not be used, otherwise those that it
// has lost track of.
bool EndStartedProcesses(bool databaseUsed) {
    if (!databaseUsed) {
        fprintf(stderr,
                "Ending the machine's service processes without the service database: they are "
                "found by their environment.\n");
    }
    bool allEnded = true;
    for (const wincompat::StartedProcessEnd& end : wincompat::EndStartedProcesses(kStopGraceMs)) {
        const char* name = end.serviceName.c_str();
        if (!end.ended) {
            fprintf(stderr, "%s: could not make sure that process %d ended\n", name, end.pid);
            allEnded = false;
        } else if (end.killed) {
            printf("%s: KILLED (process %d did not stop)\n", name, end.pid);
        } else {
            printf("%s: ENDED (process %d)\n", name, end.pid);
        }
    }
    return allEnded;
}

// Both commands start here. `manager` is left null when the database could
// not be used.
bool ShutDown(ScHandle* manager) {
    *manager = OpenRecordedServices();
    bool ok = *manager && StopAllServices(manager->get());
    return EndStartedProcesses(*manager != nullptr) && ok;
}

}  // namespace

int RunShutdownCommand(const Arguments& args) {
    if (!args.empty()) {
        fprintf(stderr, "Usage: wincompat shutdown\n");
        return 2;
    }
    ScHandle manager;
    return ShutDown(&manager) ? 0 : 1;
}

int RunRebootCommand(const Arguments& args) {
    if (!args.empty()) {
        fprintf(stderr, "Usage: wincompat reboot\n");
        return 2;
    }
    ScHandle manager;
    bool ok = ShutDown(&manager);
    if (!manager) {
        fprintf(stderr,
                "Not carried out without the machine database: the pending file operations "
                "(a registry value), the removal of services marked for deletion, and the start "
                "of the automatic services.\n");
        return 1;
    }
    unsigned removed = 0;
    DWORD error = wincompat::RemoveMarkedServices(&removed);
    if (error) ok = PrintScFailure("DeleteService", error) == 0;
    if (removed) printf("Removed %u service(s) marked for deletion\n", removed);
    ok = ApplyPendingFileOperations() && ok;
    ok = StartAutomaticServices(manager.get()) && ok;
    return ok ? 0 : 1;
}

}  // namespace wincompat_tool
