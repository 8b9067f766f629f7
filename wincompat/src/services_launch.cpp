// Starting a service process: detached through the machine's launcher, so
// that the service is nobody's child and has its own session, with a pipe
// that the service's dispatcher writes one byte to once it has connected.
#include "services_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "last_error.h"
#include "unique_fd.h"
#include "wincompat/command_line.h"
#include "wincompat/machine.h"
#include "wincompat/spawn.h"

extern char** environ;

namespace wincompat {
namespace {

// Where the spawned service finds its ready pipe.
constexpr int kReadyFdInService = kHandOnDescriptor;
constexpr int kPollSliceMs = 200;

bool IsServiceVariable(const char* entry) {
    static const char* const owned[] = {"WINCOMPAT_ROOT=", "WINCOMPAT_SERVICE_"};
    for (const char* prefix : owned) {
        if (strncmp(entry, prefix, strlen(prefix)) == 0) return true;
    }
    return false;
}

std::vector<std::string> ServiceEnvironment(const std::string& serviceName, long long token) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!IsServiceVariable(*entry)) environment.emplace_back(*entry);
    }
    environment.push_back("WINCOMPAT_ROOT=" + CanonicalMachineRoot());
    environment.push_back(std::string(kServiceNameVariable) + "=" + serviceName);
    environment.push_back(std::string(kServiceTokenVariable) + "=" + std::to_string(token));
    environment.push_back(std::string(kServiceReadyFdVariable) + "=" +
                          std::to_string(kReadyFdInService));
    return environment;
}

DWORD Win32FromExecErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case ENOEXEC:
        case EACCES:
        case EISDIR:
        case ELIBBAD:
            return ERROR_BAD_EXE_FORMAT;
        default:
            return Win32FromErrno(error);
    }
}

// What a failed start's step and errno mean to the service manager. A
// start that ended without telling the service's pid made no service.
DWORD Win32FromSpawn(const SpawnResult& spawned) {
    if (spawned.failed == SpawnStep::kExec) return Win32FromExecErrno(spawned.error);
    if (spawned.failed == SpawnStep::kNoProgram) return ERROR_SERVICE_NO_THREAD;
    return Win32FromErrno(spawned.error);
}

}  // namespace

DWORD LaunchServiceProcess(const std::string& commandLine, const std::string& serviceName,
                           long long startToken, LaunchedProcess* launched) {
    const SplitLine split = SplitCommandLine(commandLine);
    if (split.program.empty()) return ERROR_FILE_NOT_FOUND;
    UniquePipe ready;
    if (int error = MakePipe(O_CLOEXEC, &ready)) return Win32FromErrno(error);
    SpawnRequest request;
    request.image = split.program;
    request.argv.push_back(split.program);
    request.argv.insert(request.argv.end(), split.arguments.begin(), split.arguments.end());
    request.ownEnvironment = true;
    request.environment = ServiceEnvironment(serviceName, startToken);
    request.workingDirectory = SystemDirectory();
    request.detached = true;
    request.quietStandardFiles = true;
    request.handOnFd = ready.write.get();
    const SpawnResult spawned = SpawnProcess(request);
    // Only the service writes; the starter keeps the read end alone.
    ready.write.reset();
    if (spawned.failed != SpawnStep::kNone) return Win32FromSpawn(spawned);
    launched->identity.pid = spawned.pid;
    // Zero when it has already ended: an identity that names no live process.
    launched->identity.startTime = 0;
    ReadProcessStartTime(spawned.pid, &launched->identity.startTime);
    launched->readyFd = std::move(ready.read);
    return ERROR_SUCCESS;
}

ConnectOutcome WaitForConnection(LaunchedProcess* launched, unsigned timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ConnectOutcome outcome = ConnectOutcome::kTimedOut;
    for (;;) {
        pollfd ready{launched->readyFd.get(), POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int slice = static_cast<int>(std::min<long long>(left.count(), kPollSliceMs));
        if (slice <= 0) break;
        int n = poll(&ready, 1, slice);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            char byte;
            ssize_t got = read(launched->readyFd.get(), &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            outcome = got == 1 ? ConnectOutcome::kConnected : ConnectOutcome::kEnded;
            break;
        }
        // A child of the service may hold the pipe open after the service ended.
        if (!ProcessIsAlive(launched->identity)) {
            outcome = ConnectOutcome::kEnded;
            break;
        }
    }
    launched->readyFd.reset();
    return outcome;
}

void KillServiceProcess(const ProcessIdentity& identity) {
    SignalProcess(identity, SIGKILL);
}

}  // namespace wincompat
