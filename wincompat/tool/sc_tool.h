// The pieces of `wincompat sc`: handles, failures and exit codes as sc.exe
// has them, the "name= value" options, and the commands of each file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "wincompat/windows.h"

namespace wincompat_tool {

// Closes a service manager handle when it goes out of scope.
struct ScHandleCloser {
    void operator()(SC_HANDLE__* handle) const { CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<SC_HANDLE__, ScHandleCloser>;

// The exit code of a command that failed with `error`. sc.exe exits with
// the error code itself; a process here keeps only its low eight bits
// (1060 gives 36), and a code whose low byte is 0 gives 255 so that a
// failure never reads as success.
int ScExitCode(DWORD error);

// Writes "[SC] CALL FAILED CODE:" with the code's text on stdout, as sc.exe
// does, and returns ScExitCode(error).
int ScFailed(const char* call, DWORD error, const std::string& serviceName = "");

// Writes the usage on stdout; a syntax error, as sc.exe treats it, ends
// with ERROR_INVALID_PARAMETER.
int ScUsage(bool asked);

// Opens the manager with `managerAccess` and the service with
// `serviceAccess`; on failure writes it (the call named after `prefix`) and
// returns the exit code.
int OpenNamedService(const std::string& name, DWORD managerAccess, DWORD serviceAccess,
                     ScHandle* manager, ScHandle* service, const char* prefix = "");

// sc.exe's options: "name=" as one argument and its value as the next
// ("binPath= C:\x.exe"); "name=value" as one argument is taken too. Names
// compare without regard to case.
struct ScOption {
    std::string name;  // without "=", lower case
    std::string value;
};
// False when an argument from `from` on is not an option or lacks its value.
bool ReadScOptions(const Arguments& args, size_t from, std::vector<ScOption>* options);

// sc_config.cpp
int ScCreate(const Arguments& args);
int ScConfig(const Arguments& args);
int ScQueryConfig(const Arguments& args);

// sc_query.cpp: query and queryex, of one service or of a list; list is
// every service in any state.
int ScQuery(const Arguments& args, bool extended);
int ScListAll();
// Writes the service's status block (with PID and FLAGS when `extended`).
int PrintQueriedStatus(SC_HANDLE service, const std::string& name, bool extended);

}  // namespace wincompat_tool
