// Service states and failures written as sc.exe writes them.
#include "sc_print.h"

#include <cstdio>
#include <cstring>

namespace wincompat_tool {
namespace {

const char* TypeName(DWORD type) {
    switch (type) {
        case SERVICE_KERNEL_DRIVER:
            return "KERNEL_DRIVER";
        case SERVICE_FILE_SYSTEM_DRIVER:
            return "FILE_SYSTEM_DRIVER";
        case SERVICE_WIN32_OWN_PROCESS:
            return "WIN32_OWN_PROCESS";
        case SERVICE_WIN32_SHARE_PROCESS:
            return "WIN32_SHARE_PROCESS";
        case SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS:
            return "WIN32_OWN_PROCESS (interactive)";
        case SERVICE_WIN32_SHARE_PROCESS | SERVICE_INTERACTIVE_PROCESS:
            return "WIN32_SHARE_PROCESS (interactive)";
        default:
            return "UNKNOWN";
    }
}

const char* StartTypeName(DWORD start) {
    static const char* const names[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START",
                                        "DISABLED"};
    return start <= SERVICE_DISABLED ? names[start] : "UNKNOWN";
}

const char* ErrorControlName(DWORD control) {
    static const char* const names[] = {"IGNORE", "NORMAL", "SEVERE", "CRITICAL"};
    return control <= SERVICE_ERROR_CRITICAL ? names[control] : "UNKNOWN";
}

}  // namespace

const char* StateName(DWORD state) {
    static const char* const names[] = {"STOPPED", "START_PENDING",    "STOP_PENDING",
                                        "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING",
                                        "PAUSED"};
    return state >= SERVICE_STOPPED && state <= SERVICE_PAUSED ? names[state - 1] : "UNKNOWN";
}

void PrintServiceStatus(const std::string& name, const char* displayName,
                        const SERVICE_STATUS& status, const SERVICE_STATUS_PROCESS* process) {
    const DWORD accepted = status.dwControlsAccepted;
    printf("\nSERVICE_NAME: %s\n", name.c_str());
    if (displayName) printf("DISPLAY_NAME: %s\n", displayName);
    printf("        TYPE               : %x  %s\n", status.dwServiceType,
           TypeName(status.dwServiceType));
    printf("        STATE              : %u  %s\n", status.dwCurrentState,
           StateName(status.dwCurrentState));
    printf("                                (%s, %s, %s)\n",
           accepted & SERVICE_ACCEPT_STOP ? "STOPPABLE" : "NOT_STOPPABLE",
           accepted & SERVICE_ACCEPT_PAUSE_CONTINUE ? "PAUSABLE" : "NOT_PAUSABLE",
           accepted & SERVICE_ACCEPT_SHUTDOWN ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN");
    printf("        WIN32_EXIT_CODE    : %u  (0x%x)\n", status.dwWin32ExitCode,
           status.dwWin32ExitCode);
    printf("        SERVICE_EXIT_CODE  : %u  (0x%x)\n", status.dwServiceSpecificExitCode,
           status.dwServiceSpecificExitCode);
    printf("        CHECKPOINT         : 0x%x\n", status.dwCheckPoint);
    printf("        WAIT_HINT          : 0x%x\n", status.dwWaitHint);
    if (process) {
        printf("        PID                : %u\n", process->dwProcessId);
        printf("        FLAGS              : %s\n",
               process->dwServiceFlags & SERVICE_RUNS_IN_SYSTEM_PROCESS ? "RUNS_IN_SYSTEM_PROCESS"
                                                                        : "");
    }
}

int PrintScFailure(const char* call, DWORD error, const std::string& serviceName, FILE* out) {
    fprintf(out, "[SC] %s FAILED %u:\n\n", call, error);
    char text[512];
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, text, sizeof text, nullptr)) {
        fprintf(out, "%s\n", text);
    }
    if (error == ERROR_BADDB && !serviceName.empty()) {
        fprintf(out,
                "The record of the service \"%s\" is damaged; \"wincompat sc delete %s\" "
                "removes it.\n",
                serviceName.c_str(), serviceName.c_str());
    }
    return 1;
}

void PrintServiceConfig(const std::string& name, const QUERY_SERVICE_CONFIGA& config) {
    auto text = [](const char* value) { return value ? value : ""; };
    printf("\nSERVICE_NAME: %s\n", name.c_str());
    printf("        TYPE               : %x  %s\n", config.dwServiceType,
           TypeName(config.dwServiceType));
    printf("        START_TYPE         : %u   %s\n", config.dwStartType,
           StartTypeName(config.dwStartType));
    printf("        ERROR_CONTROL      : %u   %s\n", config.dwErrorControl,
           ErrorControlName(config.dwErrorControl));
    printf("        BINARY_PATH_NAME   : %s\n", text(config.lpBinaryPathName));
    printf("        LOAD_ORDER_GROUP   : %s\n", text(config.lpLoadOrderGroup));
    printf("        TAG                : %u\n", config.dwTagId);
    printf("        DISPLAY_NAME       : %s\n", text(config.lpDisplayName));
    // One dependency a line, each after the column's colon.
    const char* dependency = config.lpDependencies;
    printf("        DEPENDENCIES       : %s\n", dependency ? dependency : "");
    while (dependency && *dependency) {
        dependency += strlen(dependency) + 1;
        if (*dependency) printf("                           : %s\n", dependency);
    }
    printf("        SERVICE_START_NAME : %s\n", text(config.lpServiceStartName));
}

}  // namespace wincompat_tool
