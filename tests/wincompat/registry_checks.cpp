// Helpers of the registry conformance tests.
#include "registry_checks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "child_process.h"
#include "database.h"

namespace regtest {

HKEY CreateKey(HKEY root, const char* path) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS) << path;
    return key;
}

LSTATUS SetString(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

std::string ValueBytes(HKEY key, const char* name, DWORD* type) {
    DWORD size = 0;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
    std::string bytes(size, '\0');
    status =
        RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
    bytes.resize(size);
    return bytes;
}

pid_t Fork(const std::function<int()>& body) {
    // A child must not inherit an open SQLite connection: SQLite's own
    // bookkeeping of locks would be shared with the parent's.
    wincompat::CloseMachineDatabase();
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int WaitForked(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long long>(limit.count() * tgtest::TimeScale()));
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace regtest
