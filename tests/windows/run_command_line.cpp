// Runs one command line the way Windows' list of installed programs and
// deployment tools run an uninstall string: CreateProcessW with no
// application name, so the system splits the (quoted) program from its
// switches itself; waits for it and ends with its exit code.
//   run_command_line.exe "<command line>"
// Exit 255 (the reason on stderr) when the line cannot be started; 2 on a
// bad call.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: run_command_line \"<command line>\"\n");
        return 2;
    }
    // CreateProcessW may write into the line it is given.
    std::vector<wchar_t> line(argv[1], argv[1] + std::wcslen(argv[1]) + 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "run_command_line: cannot start the line (error %lu)\n",
                     GetLastError());
        return 255;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
