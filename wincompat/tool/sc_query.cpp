// wincompat sc query and queryex: one service's status, or a list of them
// filtered as sc.exe filters it (by default the running Win32 services,
// "state= all" for every one). queryex adds the PID and FLAGS.
#include <strings.h>

#include <cstdio>

#include "sc_print.h"
#include "sc_tool.h"
#include "service_list.h"

namespace wincompat_tool {
namespace {

struct ListFilter {
    DWORD type = SERVICE_WIN32;
    DWORD state = SERVICE_ACTIVE;
};

struct NamedFilter {
    const char* option;
    const char* name;
    DWORD code;
};

const NamedFilter kFilters[] = {
    {"type", "service", SERVICE_WIN32},      {"type", "driver", SERVICE_DRIVER},
    {"type", "all", SERVICE_TYPE_ALL},       {"state", "active", SERVICE_ACTIVE},
    {"state", "inactive", SERVICE_INACTIVE}, {"state", "all", SERVICE_STATE_ALL},
};

bool ApplyFilter(const ScOption& option, ListFilter* filter) {
    for (const NamedFilter& known : kFilters) {
        if (option.name == known.option && !strcasecmp(option.value.c_str(), known.name)) {
            (option.name == "type" ? filter->type : filter->state) = known.code;
            return true;
        }
    }
    return false;
}

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS* status) {
    DWORD needed = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(status),
                                sizeof *status, &needed);
}

int QueryOne(const std::string& name, bool extended) {
    ScHandle manager, service;
    if (int failed = OpenNamedService(name, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS, &manager,
                                      &service, "EnumQueryServicesStatus:")) {
        return failed;
    }
    return PrintQueriedStatus(service.get(), name, extended);
}

// The process of a listed service, for queryex; a service that went away
// meanwhile shows none.
SERVICE_STATUS_PROCESS ProcessOf(SC_HANDLE manager, const ListedService& listed) {
    SERVICE_STATUS_PROCESS status{};
    ScHandle service(OpenServiceA(manager, listed.name.c_str(), SERVICE_QUERY_STATUS));
    if (!service || !QueryStatus(service.get(), &status)) status = {};
    return status;
}

int QueryList(const ListFilter& filter, bool extended) {
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return ScFailed("OpenSCManager", GetLastError());
    std::vector<ListedService> services;
    DWORD error = ListServices(manager.get(), &services, filter.type, filter.state);
    if (error) return ScFailed("EnumServicesStatus", error);
    for (const ListedService& listed : services) {
        SERVICE_STATUS_PROCESS process{};
        if (extended) process = ProcessOf(manager.get(), listed);
        PrintServiceStatus(listed.name, listed.displayName.c_str(), listed.status,
                           extended ? &process : nullptr);
    }
    return 0;
}

}  // namespace

int PrintQueriedStatus(SC_HANDLE service, const std::string& name, bool extended) {
    SERVICE_STATUS_PROCESS status{};
    if (!QueryStatus(service, &status)) {
        return ScFailed("QueryServiceStatus", GetLastError(), name);
    }
    SERVICE_STATUS plain{status.dwServiceType,
                         status.dwCurrentState,
                         status.dwControlsAccepted,
                         status.dwWin32ExitCode,
                         status.dwServiceSpecificExitCode,
                         status.dwCheckPoint,
                         status.dwWaitHint};
    PrintServiceStatus(name, nullptr, plain, extended ? &status : nullptr);
    return 0;
}

int ScQuery(const Arguments& args, bool extended) {
    const bool named = args.size() >= 2 && args[1].find('=') == std::string::npos;
    std::vector<ScOption> options;
    if (!ReadScOptions(args, named ? 2 : 1, &options)) return ScUsage(false);
    ListFilter filter;
    for (const ScOption& option : options) {
        if (!ApplyFilter(option, &filter)) return ScUsage(false);
    }
    // As sc.exe, a named service ignores the list's filters.
    return named ? QueryOne(args[1], extended) : QueryList(filter, extended);
}

int ScListAll() {
    return QueryList(ListFilter{SERVICE_TYPE_ALL, SERVICE_STATE_ALL}, false);
}

}  // namespace wincompat_tool
