// A helper program for the wincompat conformance tests: makes one process
// call as whatever user and machine it is started with, and prints the
// result and last error for the test to check.
//   wincompat_probe open PID     OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)
//   wincompat_probe enum         EnumProcesses: the pids listed
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wincompat/windows.h"

namespace {

int OpenCommand(const char* pidText) {
    SetLastError(0xdeadbeef);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                 static_cast<DWORD>(strtoul(pidText, nullptr, 10)));
    printf("handle=%d error=%u\n", process ? 1 : 0, static_cast<unsigned>(GetLastError()));
    if (process) CloseHandle(process);
    return 0;
}

int EnumCommand() {
    static DWORD pids[4096];
    DWORD bytes = 0;
    if (!EnumProcesses(pids, sizeof pids, &bytes)) return 1;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i)
        printf("%u\n", static_cast<unsigned>(pids[i]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], "open")) return OpenCommand(argv[2]);
    if (argc == 2 && !strcmp(argv[1], "enum")) return EnumCommand();
    fprintf(stderr, "usage: wincompat_probe open PID | enum\n");
    return 2;
}
