// What every `wincompat sc` command shares: exit codes, failures and usage
// as sc.exe writes them, opening a named service, and reading "name= value"
// options.
#include <cctype>
#include <cstdio>

#include "sc_print.h"
#include "sc_tool.h"

namespace wincompat_tool {

const char kScUsage[] =
    "Usage: wincompat sc query [NAME] [type= service|driver|all] [state= active|inactive|all]\n"
    "       wincompat sc queryex [NAME] [type= ...] [state= ...]   with PID and FLAGS\n"
    "       wincompat sc qc NAME                  the service's configuration\n"
    "       wincompat sc create NAME binPath= PATH [type= own|share|kernel|filesys|rec|interact]\n"
    "                  [start= boot|system|auto|demand|disabled] [error= normal|severe|"
    "critical|ignore]\n"
    "                  [DisplayName= TEXT] [group= GROUP] [depend= A/B] [obj= ACCOUNT]\n"
    "                  [password= PASSWORD]\n"
    "       wincompat sc config NAME OPTION= VALUE...   the options of create\n"
    "       wincompat sc start NAME [ARGUMENT...]\n"
    "       wincompat sc stop NAME\n"
    "       wincompat sc delete NAME\n"
    "       wincompat sc list                     every service with its state\n"
    "\n"
    "  An option's name ends with \"=\" and its value is the next argument, as in\n"
    "  sc.exe: binPath= \"C:\\Program Files\\x.exe\". On failure the exit code is the\n"
    "  Windows error code (its low eight bits).\n";

int ScExitCode(DWORD error) {
    if (error == ERROR_SUCCESS) return 0;
    const int low = static_cast<int>(error & 0xff);
    return low ? low : 255;
}

int ScFailed(const char* call, DWORD error, const std::string& serviceName) {
    PrintScFailure(call, error, serviceName, stdout);
    return ScExitCode(error);
}

int ScUsage(bool asked) {
    fputs(kScUsage, stdout);
    return asked ? 0 : ScExitCode(ERROR_INVALID_PARAMETER);
}

int OpenNamedService(const std::string& name, DWORD managerAccess, DWORD serviceAccess,
                     ScHandle* manager, ScHandle* service, const char* prefix) {
    const std::string call = prefix;
    manager->reset(OpenSCManagerA(nullptr, nullptr, managerAccess));
    if (!*manager) return ScFailed((call + "OpenSCManager").c_str(), GetLastError());
    service->reset(OpenServiceA(manager->get(), name.c_str(), serviceAccess));
    if (!*service) return ScFailed((call + "OpenService").c_str(), GetLastError());
    return 0;
}

bool ReadScOptions(const Arguments& args, size_t from, std::vector<ScOption>* options) {
    for (size_t i = from; i < args.size(); ++i) {
        const size_t equals = args[i].find('=');
        if (equals == 0 || equals == std::string::npos) return false;
        ScOption option{args[i].substr(0, equals), args[i].substr(equals + 1)};
        for (char& c : option.name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (equals + 1 == args[i].size()) {
            if (i + 1 >= args.size()) return false;
            option.value = args[++i];
        }
        options->push_back(std::move(option));
    }
    return true;
}

}  // namespace wincompat_tool
