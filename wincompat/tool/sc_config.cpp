// wincompat sc create, config and qc: a service's configuration set from
// sc.exe's "name= value" options, and written back as sc.exe writes
// QUERY_SERVICE_CONFIG.
#include <cstdio>
#include <cstring>

#include "sc_print.h"
#include "sc_tool.h"

namespace wincompat_tool {
namespace {

struct NamedCode {
    const char* name;
    DWORD code;
};

const NamedCode kTypes[] = {
    {"own", SERVICE_WIN32_OWN_PROCESS}, {"share", SERVICE_WIN32_SHARE_PROCESS},
    {"kernel", SERVICE_KERNEL_DRIVER},  {"filesys", SERVICE_FILE_SYSTEM_DRIVER},
    {"rec", SERVICE_RECOGNIZER_DRIVER}, {"interact", SERVICE_INTERACTIVE_PROCESS},
};
const NamedCode kStartTypes[] = {
    {"boot", SERVICE_BOOT_START},   {"system", SERVICE_SYSTEM_START},
    {"auto", SERVICE_AUTO_START},   {"demand", SERVICE_DEMAND_START},
    {"disabled", SERVICE_DISABLED},
};
const NamedCode kErrorControls[] = {
    {"ignore", SERVICE_ERROR_IGNORE},
    {"normal", SERVICE_ERROR_NORMAL},
    {"severe", SERVICE_ERROR_SEVERE},
    {"critical", SERVICE_ERROR_CRITICAL},
};

template <size_t N>
bool FindCode(const NamedCode (&table)[N], const std::string& name, DWORD* code) {
    for (const NamedCode& entry : table) {
        if (!strcasecmp(entry.name, name.c_str())) {
            *code = entry.code;
            return true;
        }
    }
    return false;
}

// What create or config asks: SERVICE_NO_CHANGE and no text for anything
// not given.
struct ConfigRequest {
    DWORD type = SERVICE_NO_CHANGE;
    DWORD start = SERVICE_NO_CHANGE;
    DWORD error = SERVICE_NO_CHANGE;
    std::optional<std::string> binPath, group, dependencies, account, password, displayName;
};

const char* TextOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// "interact" adds to the type given with it, as in "type= own type= interact".
bool ApplyType(const std::string& value, DWORD* type) {
    DWORD code = 0;
    if (!FindCode(kTypes, value, &code)) return false;
    const DWORD kept = *type == SERVICE_NO_CHANGE ? 0 : *type;
    *type = code == SERVICE_INTERACTIVE_PROCESS ? kept | code
                                                : (kept & SERVICE_INTERACTIVE_PROCESS) | code;
    return true;
}

// sc.exe separates dependencies with "/"; the call takes them each ended
// by a null, the list by a second one.
std::string DependencyList(const std::string& value) {
    std::string list;
    size_t at = 0;
    while (at <= value.size()) {
        const size_t slash = std::min(value.find('/', at), value.size());
        if (slash > at) list += value.substr(at, slash - at) + '\0';
        at = slash + 1;
    }
    return list + '\0';
}

bool ApplyOption(const ScOption& option, ConfigRequest* request) {
    const std::string& name = option.name;
    if (name == "type") return ApplyType(option.value, &request->type);
    if (name == "start") return FindCode(kStartTypes, option.value, &request->start);
    if (name == "error") return FindCode(kErrorControls, option.value, &request->error);
    std::optional<std::string>* text = name == "binpath"       ? &request->binPath
                                       : name == "group"       ? &request->group
                                       : name == "depend"      ? &request->dependencies
                                       : name == "obj"         ? &request->account
                                       : name == "password"    ? &request->password
                                       : name == "displayname" ? &request->displayName
                                                               : nullptr;
    if (!text) return false;
    *text = name == "depend" ? DependencyList(option.value) : option.value;
    return true;
}

// The service's name and its options; false (after the usage) when they
// do not make a request.
bool ReadRequest(const Arguments& args, ConfigRequest* request) {
    std::vector<ScOption> options;
    if (args.size() < 2 || args[1].find('=') != std::string::npos ||
        !ReadScOptions(args, 2, &options)) {
        return false;
    }
    for (const ScOption& option : options) {
        if (!ApplyOption(option, request)) return false;
    }
    return true;
}

DWORD Or(DWORD given, DWORD fallback) {
    return given == SERVICE_NO_CHANGE ? fallback : given;
}

// A new service is its own process unless told otherwise, interactive or not.
DWORD CreatedType(DWORD given) {
    if (given == SERVICE_NO_CHANGE) return SERVICE_WIN32_OWN_PROCESS;
    return given == SERVICE_INTERACTIVE_PROCESS ? given | SERVICE_WIN32_OWN_PROCESS : given;
}

}  // namespace

int ScCreate(const Arguments& args) {
    ConfigRequest request;
    if (!ReadRequest(args, &request) || !request.binPath) return ScUsage(false);
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return ScFailed("OpenSCManager", GetLastError());
    const std::string& name = args[1];
    ScHandle service(CreateServiceA(
        manager.get(), name.c_str(), request.displayName ? request.displayName->c_str() : nullptr,
        SERVICE_ALL_ACCESS, CreatedType(request.type), Or(request.start, SERVICE_DEMAND_START),
        Or(request.error, SERVICE_ERROR_NORMAL), request.binPath->c_str(),
        TextOrNull(request.group), nullptr, TextOrNull(request.dependencies),
        TextOrNull(request.account), TextOrNull(request.password)));
    if (!service) return ScFailed("CreateService", GetLastError(), name);
    printf("[SC] CreateService SUCCESS\n");
    return 0;
}

int ScConfig(const Arguments& args) {
    ConfigRequest request;
    if (!ReadRequest(args, &request) || args.size() < 3) return ScUsage(false);
    ScHandle manager, service;
    if (int failed = OpenNamedService(args[1], SC_MANAGER_CONNECT, SERVICE_CHANGE_CONFIG, &manager,
                                      &service)) {
        return failed;
    }
    if (!ChangeServiceConfigA(service.get(), request.type, request.start, request.error,
                              TextOrNull(request.binPath), TextOrNull(request.group), nullptr,
                              TextOrNull(request.dependencies), TextOrNull(request.account),
                              TextOrNull(request.password), TextOrNull(request.displayName))) {
        return ScFailed("ChangeServiceConfig", GetLastError(), args[1]);
    }
    printf("[SC] ChangeServiceConfig SUCCESS\n");
    return 0;
}

int ScQueryConfig(const Arguments& args) {
    if (args.size() != 2) return ScUsage(false);
    ScHandle manager, service;
    if (int failed = OpenNamedService(args[1], SC_MANAGER_CONNECT, SERVICE_QUERY_CONFIG, &manager,
                                      &service)) {
        return failed;
    }
    DWORD needed = 0;
    QueryServiceConfigA(service.get(), nullptr, 0, &needed);
    std::vector<unsigned char> buffer(std::max<DWORD>(needed, sizeof(QUERY_SERVICE_CONFIGA)));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(service.get(), config, static_cast<DWORD>(buffer.size()), &needed)) {
        return ScFailed("QueryServiceConfig", GetLastError(), args[1]);
    }
    printf("[SC] QueryServiceConfig SUCCESS\n");
    PrintServiceConfig(args[1], *config);
    return 0;
}

}  // namespace wincompat_tool
