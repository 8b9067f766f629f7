// wincompat sc: the service manager from the command line, in the manner of
// sc.exe: results and failures on stdout, the Windows error code as the
// exit code. This file starts, stops and deletes one service and reads the
// verb; sc_query.cpp and sc_config.cpp carry the rest.
#include <cctype>
#include <cstdio>

#include "sc_print.h"
#include "sc_tool.h"

namespace wincompat_tool {
namespace {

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
        return ScFailed("StartService", GetLastError(), name);
    }
    return PrintQueriedStatus(service.get(), name, true);
}

int StopOne(const std::string& name) {
    ScHandle manager, service;
    if (int failed = OpenNamedService(name, SC_MANAGER_CONNECT, SERVICE_STOP | SERVICE_QUERY_STATUS,
                                      &manager, &service)) {
        return failed;
    }
    SERVICE_STATUS status{};
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        return ScFailed("ControlService", GetLastError(), name);
    }
    PrintServiceStatus(name, nullptr, status, nullptr);
    return 0;
}

int DeleteOne(const std::string& name) {
    ScHandle manager, service;
    if (int failed = OpenNamedService(name, SC_MANAGER_CONNECT, DELETE, &manager, &service)) {
        return failed;
    }
    if (!DeleteService(service.get())) return ScFailed("DeleteService", GetLastError(), name);
    printf("[SC] DeleteService SUCCESS\n");
    return 0;
}

}  // namespace

int RunScCommand(const Arguments& args) {
    if (args.empty()) return ScUsage(false);
    std::string verb = args[0];  // sc.exe takes its verbs in any case
    for (char& c : verb) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (verb == "query" || verb == "queryex") return ScQuery(args, verb == "queryex");
    if (verb == "qc") return ScQueryConfig(args);
    if (verb == "create") return ScCreate(args);
    if (verb == "config") return ScConfig(args);
    if (verb == "list" && args.size() == 1) return ScListAll();
    if (verb == "start" && args.size() >= 2) {
        return StartOne(args[1], Arguments(args.begin() + 2, args.end()));
    }
    if (verb == "stop" && args.size() == 2) return StopOne(args[1]);
    if (verb == "delete" && args.size() == 2) return DeleteOne(args[1]);
    return ScUsage(false);
}

}  // namespace wincompat_tool
