// Starting a service process: a double fork so that the service is nobody's
// child and has its own session, a close-on-exec pipe that carries the
// grandchild's pid and a failed exec's errno back, and a second pipe that
// the service's dispatcher writes one byte to once it has connected.
#include "services_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "last_error.h"
#include "unique_fd.h"
#include "wincompat/machine.h"

extern char** environ;

namespace wincompat {
namespace {

// Messages on the status pipe.
enum : int32_t { kChildPid = 1, kExecFailed = 2, kForkFailed = 3, kSetupFailed = 4 };
struct StatusMessage {
    int32_t tag;
    int32_t value;
};

constexpr int kReadyFdInService = 3;
constexpr int kStatusFdInService = 4;
constexpr int kPollSliceMs = 200;

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Splits arguments at blanks; double quotes group and are dropped.
void SplitArguments(const std::string& text, std::vector<std::string>* words) {
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words->push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words->push_back(word);
}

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

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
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

void Report(int fd, int32_t tag, int32_t value) {
    StatusMessage message{tag, value};
    ssize_t ignored = write(fd, &message, sizeof message);
    (void)ignored;
}

// Everything that runs between fork and exec is async-signal-safe: the
// strings were all built before the fork.
struct ExecPlan {
    const char* image;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;
    int devNull;
    int readyWrite;
    int statusWrite;
    int firstRealTimeSignal;  // SIGRTMIN, read before the fork
};

// The standard signals start at their defaults; the real-time ones, which
// threads libraries and the starter's own protocols may use, are left as
// the starter had them.
void ResetStandardSignals(const ExecPlan& plan) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int sig = 1; sig < plan.firstRealTimeSignal; ++sig) {
        sigaction(sig, &defaultAction, nullptr);  // SIGKILL and SIGSTOP refuse, harmlessly
    }
}

// Puts /dev/null on 0-2, the ready pipe on 3 (inherited by the service) and
// the status pipe on 4 (closed by the exec), and closes everything above.
// Returns 0 or the errno of the step that failed; `statusFd` is where the
// status pipe can be reached whatever step failed.
int WireDescriptors(const ExecPlan& plan, int* statusFd) {
    *statusFd = plan.statusWrite;
    // Move the pipe ends out of the way of 0-4 first: any of them may sit there.
    const int status = fcntl(plan.statusWrite, F_DUPFD_CLOEXEC, kStatusFdInService + 1);
    if (status < 0) return errno;
    *statusFd = status;
    const int ready = fcntl(plan.readyWrite, F_DUPFD, kStatusFdInService + 1);
    if (ready < 0) return errno;
    for (int fd = 0; fd <= 2; ++fd) {
        if (dup2(plan.devNull, fd) < 0) return errno;
    }
    if (dup2(ready, kReadyFdInService) < 0 || dup2(status, kStatusFdInService) < 0 ||
        fcntl(kStatusFdInService, F_SETFD, FD_CLOEXEC) < 0) {
        return errno;
    }
    syscall(SYS_close_range, kStatusFdInService + 1, ~0U, 0);
    *statusFd = kStatusFdInService;
    return 0;
}

[[noreturn]] void BecomeService(const ExecPlan& plan) {
    ResetStandardSignals(plan);
    int statusFd = -1;
    const int wiringError = WireDescriptors(plan, &statusFd);
    if (wiringError) {
        Report(statusFd, kSetupFailed, wiringError);
        _exit(127);
    }
    if (chdir(plan.workingDirectory) != 0) {
        // A missing system directory does not stop a service; it keeps "/".
        if (chdir("/") != 0) _exit(127);
    }
    execve(plan.image, plan.argv, plan.envp);
    Report(kStatusFdInService, kExecFailed, errno);
    _exit(127);
}

// The intermediate child: leaves the caller's session, makes the service,
// tells its pid, and ends so that the service is nobody's child. The service
// comes from vfork: it borrows this process's memory until its exec instead
// of copying it, and this single-threaded copy of the caller is thrown away
// right after, so what the service changes before the exec harms nothing.
[[noreturn]] void LaunchFromNewSession(const ExecPlan& plan) {
    setsid();
    pid_t service = vfork();
    if (service < 0) {
        Report(plan.statusWrite, kForkFailed, errno);
        _exit(1);
    }
    if (service == 0) BecomeService(plan);
    Report(plan.statusWrite, kChildPid, service);
    _exit(0);
}

// Reads the status pipe to its end: the pid, then possibly a failure.
DWORD ReadLaunchStatus(int statusRead, pid_t* pid) {
    DWORD result = ERROR_SUCCESS;
    StatusMessage message;
    for (;;) {
        ssize_t got = read(statusRead, &message, sizeof message);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof message)) break;
        if (message.tag == kChildPid) *pid = message.value;
        if (message.tag == kExecFailed) result = Win32FromExecErrno(message.value);
        if (message.tag == kForkFailed || message.tag == kSetupFailed) {
            result = Win32FromErrno(message.value);
        }
    }
    if (result == ERROR_SUCCESS && *pid <= 0) result = ERROR_SERVICE_NO_THREAD;
    return result;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    size_t start = commandLine.find_first_not_of(" \t");
    if (start == std::string::npos) return words;
    std::string rest;
    if (commandLine[start] == '"') {
        size_t close = commandLine.find('"', start + 1);
        if (close == std::string::npos) close = commandLine.size();
        words.push_back(commandLine.substr(start + 1, close - start - 1));
        rest = close < commandLine.size() ? commandLine.substr(close + 1) : std::string();
    } else {
        size_t end = commandLine.find_first_of(" \t", start);
        for (size_t blank = end; blank != std::string::npos;
             blank = commandLine.find_first_of(" \t", blank + 1)) {
            if (IsRegularFile(commandLine.substr(start, blank - start))) end = blank;
        }
        if (IsRegularFile(commandLine.substr(start))) end = std::string::npos;
        words.push_back(commandLine.substr(start, end == std::string::npos ? end : end - start));
        rest = end == std::string::npos ? std::string() : commandLine.substr(end);
    }
    SplitArguments(rest, &words);
    return words;
}

DWORD LaunchServiceProcess(const std::string& commandLine, const std::string& serviceName,
                           long long startToken, LaunchedProcess* launched) {
    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty()) return ERROR_FILE_NOT_FOUND;
    std::vector<std::string> environment = ServiceEnvironment(serviceName, startToken);
    std::vector<char*> argPointers = PointersTo(argv);
    std::vector<char*> envPointers = PointersTo(environment);
    const std::string workingDirectory = SystemDirectory();

    UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devNull) return Win32FromErrno(errno);
    UniquePipe status, ready;
    int error = MakePipe(O_CLOEXEC, &status);
    if (!error) error = MakePipe(O_CLOEXEC, &ready);
    if (error) return Win32FromErrno(error);
    const ExecPlan plan{
        argPointers[0], argPointers.data(), envPointers.data(), workingDirectory.c_str(),
        devNull.get(),  ready.write.get(),  status.write.get(), SIGRTMIN};
    pid_t middle = fork();
    if (middle == 0) LaunchFromNewSession(plan);
    const int forkErrno = errno;
    // Only the children write; the reads below end once they are gone.
    devNull.reset();
    status.write.reset();
    ready.write.reset();
    pid_t pid = 0;
    DWORD result = Win32FromErrno(forkErrno);
    if (middle > 0) {
        result = ReadLaunchStatus(status.read.get(), &pid);
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (result) return result;
    launched->identity.pid = pid;
    // Zero when it has already ended: an identity that names no live process.
    launched->identity.startTime = 0;
    ReadProcessStartTime(pid, &launched->identity.startTime);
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
