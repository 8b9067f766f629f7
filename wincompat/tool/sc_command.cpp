// wincompat sc: the service manager from the command line, in the manner of
// sc.exe: query, start, stop, delete one service, or list them all.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "sc_print.h"
#include "service_list.h"

namespace wincompat_tool {
namespace {

// Closes a service manager handle when it goes out of scope.
struct ScHandleCloser {
    void operator()(SC_HANDLE__* handle) const { CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<SC_HANDLE__, ScHandleCloser>;

int ScUsage() {
    fprintf(stderr,
            "Usage: wincompat sc query [NAME]             the state of a service, or of all\n"
            "       wincompat sc list                     every service with its state\n"
            "       wincompat sc start NAME [ARGUMENT...]\n"
            "       wincompat sc stop NAME\n"
            "       wincompat sc delete NAME\n");
    return 2;
}

// Opens the manager with `managerAccess` and the service with
// `serviceAccess`; on failure writes the failure and leaves `service` empty.
int OpenNamedService(const std::string& name, DWORD managerAccess, DWORD serviceAccess,
                     ScHandle* manager, ScHandle* service) {
    manager->reset(OpenSCManagerA(nullptr, nullptr, managerAccess));
    if (!*manager) return PrintScFailure("OpenSCManager", GetLastError());
    service->reset(OpenServiceA(manager->get(), name.c_str(), serviceAccess));
    if (!*service) return PrintScFailure("OpenService", GetLastError());
    return 0;
}

int PrintQueriedStatus(SC_HANDLE service, const std::string& name) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                              sizeof status, &needed)) {
        return PrintScFailure("QueryServiceStatus", GetLastError(), name);
    }
    SERVICE_STATUS plain{status.dwServiceType,
                         status.dwCurrentState,
                         status.dwControlsAccepted,
                         status.dwWin32ExitCode,
                         status.dwServiceSpecificExitCode,
                         status.dwCheckPoint,
                         status.dwWaitHint};
    PrintServiceStatus(name, nullptr, plain, &status);
    return 0;
}

int QueryOne(const std::string& name) {
    ScHandle manager, service;
    if (int failed =
            OpenNamedService(name, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS, &manager, &service)) {
        return failed;
    }
    return PrintQueriedStatus(service.get(), name);
}

int ListAll() {
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return PrintScFailure("OpenSCManager", GetLastError());
    std::vector<ListedService> services;
    DWORD error = ListServices(manager.get(), &services);
    if (error) return PrintScFailure("EnumServicesStatus", error);
    for (const ListedService& listed : services) {
        PrintServiceStatus(listed.name, listed.displayName.c_str(), listed.status, nullptr);
    }
    return 0;
}

int StartOne(const std::string& name, const Arguments& serviceArgs) {
    ScHandle manager, service;
    if (int failed = OpenNamedService(name, SC_MANAGER_CONNECT,
                                      SERVICE_START | SERVICE_QUERY_STATUS, &manager, &service)) {
        return failed;
    }
    std::vector<LPCSTR> argv;
    for (const std::string& arg : serviceArgs) argv.push_back(arg.c_str());
    if (!StartServiceA(service.get(), static_cast<DWORD>(argv.size()),
                       argv.empty() ? nullptr : argv.data())) {
        return PrintScFailure("StartService", GetLastError(), name);
    }
    return PrintQueriedStatus(service.get(), name);
}

int StopOne(const std::string& name) {
    ScHandle manager, service;
    if (int failed = OpenNamedService(name, SC_MANAGER_CONNECT, SERVICE_STOP | SERVICE_QUERY_STATUS,
                                      &manager, &service)) {
        return failed;
    }
    SERVICE_STATUS status{};
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        return PrintScFailure("ControlService", GetLastError(), name);
    }
    PrintServiceStatus(name, nullptr, status, nullptr);
    return 0;
}

int DeleteOne(const std::string& name) {
    ScHandle manager, service;
    if (int failed = OpenNamedService(name, SC_MANAGER_CONNECT, DELETE, &manager, &service)) {
        return failed;
    }
    if (!DeleteService(service.get())) return PrintScFailure("DeleteService", GetLastError(), name);
    printf("[SC] DeleteService SUCCESS\n");
    return 0;
}

}  // namespace

int RunScCommand(const Arguments& args) {
    if (args.empty()) return ScUsage();
    const std::string& verb = args[0];
    if (verb == "list" && args.size() == 1) return ListAll();
    if (verb == "query" && args.size() == 1) return ListAll();
    if (verb == "query" && args.size() == 2) return QueryOne(args[1]);
    if (verb == "start" && args.size() >= 2) {
        return StartOne(args[1], Arguments(args.begin() + 2, args.end()));
    }
    if (verb == "stop" && args.size() == 2) return StopOne(args[1]);
    if (verb == "delete" && args.size() == 2) return DeleteOne(args[1]);
    return ScUsage();
}

}  // namespace wincompat_tool
