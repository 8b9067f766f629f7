// The machine's one process launcher: a fork (and, detached, a second one
// from a new session, so that the program is nobody's child), a
// close-on-exec status pipe that carries the program's pid and a failed
// step's errno back, and nothing but async-signal-safe calls between fork
// and exec: every string is built before the fork.
#include "wincompat/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "unique_fd.h"

extern char** environ;

namespace wincompat {
namespace {

// Messages on the status pipe.
enum : int32_t { kChildPid = 1, kExecFailed = 2, kForkFailed = 3, kSetupFailed = 4 };
struct StatusMessage {
    int32_t tag;
    int32_t value;
};

constexpr int kHandOnFdInProgram = kHandOnDescriptor;
constexpr int kStatusFdInProgram = 4;

struct ExecPlan {
    const char* image;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;  // null: stay
    int devNull;                   // -1: keep the standard files
    int handOn;                    // -1: none
    int statusWrite;
    int firstRealTimeSignal;  // SIGRTMIN, read before the fork
};

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void Report(int fd, int32_t tag, int32_t value) {
    StatusMessage message{tag, value};
    ssize_t ignored = write(fd, &message, sizeof message);
    (void)ignored;
}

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

// Puts /dev/null on 0-2 (when asked), the hand-on descriptor on 3 (inherited
// by the program) and the status pipe on 4 (closed by the exec), and closes
// everything above. Returns 0 or the errno of the step that failed;
// `statusFd` is where the status pipe can be reached whatever step failed.
int WireDescriptors(const ExecPlan& plan, int* statusFd) {
    *statusFd = plan.statusWrite;
    // Move the pipe ends out of the way of 0-4 first: any of them may sit there.
    const int status = fcntl(plan.statusWrite, F_DUPFD_CLOEXEC, kStatusFdInProgram + 1);
    if (status < 0) return errno;
    *statusFd = status;
    const int handOn = plan.handOn < 0 ? -1 : fcntl(plan.handOn, F_DUPFD, kStatusFdInProgram + 1);
    if (plan.handOn >= 0 && handOn < 0) return errno;
    for (int fd = 0; plan.devNull >= 0 && fd <= 2; ++fd) {
        if (dup2(plan.devNull, fd) < 0) return errno;
    }
    if (handOn >= 0) {
        if (dup2(handOn, kHandOnFdInProgram) < 0) return errno;
    } else {
        close(kHandOnFdInProgram);  // none to hand on: not one of the caller's either
    }
    if (dup2(status, kStatusFdInProgram) < 0 ||
        fcntl(kStatusFdInProgram, F_SETFD, FD_CLOEXEC) < 0) {
        return errno;
    }
    syscall(SYS_close_range, kStatusFdInProgram + 1, ~0U, 0);
    *statusFd = kStatusFdInProgram;
    return 0;
}

[[noreturn]] void BecomeProgram(const ExecPlan& plan) {
    ResetStandardSignals(plan);
    int statusFd = -1;
    const int wiringError = WireDescriptors(plan, &statusFd);
    if (wiringError) {
        Report(statusFd, kSetupFailed, wiringError);
        _exit(127);
    }
    if (plan.workingDirectory && chdir(plan.workingDirectory) != 0) {
        // A missing working directory does not stop a program; it keeps "/".
        if (chdir("/") != 0) _exit(127);
    }
    execve(plan.image, plan.argv, plan.envp);
    Report(statusFd, kExecFailed, errno);
    _exit(127);
}

// The intermediate child of a detached start: leaves the caller's session,
// makes the program, tells its pid, and ends so that the program is nobody's
// child. The program comes from vfork: it borrows this process's memory
// until its exec instead of copying it, and this single-threaded copy of the
// caller is thrown away right after, so what the program changes before the
// exec harms nothing.
[[noreturn]] void LaunchFromNewSession(const ExecPlan& plan) {
    setsid();
    pid_t program = vfork();
    if (program < 0) {
        Report(plan.statusWrite, kForkFailed, errno);
        _exit(1);
    }
    if (program == 0) BecomeProgram(plan);
    Report(plan.statusWrite, kChildPid, program);
    _exit(0);
}

// Reads the status pipe to its end: possibly the pid, possibly a failure.
void ReadStatus(int statusRead, SpawnResult* result) {
    StatusMessage message;
    for (;;) {
        ssize_t got = read(statusRead, &message, sizeof message);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof message)) break;
        if (message.tag == kChildPid) result->pid = message.value;
        if (message.tag == kExecFailed) result->failed = SpawnStep::kExec;
        if (message.tag == kForkFailed) result->failed = SpawnStep::kFork;
        if (message.tag == kSetupFailed) result->failed = SpawnStep::kSetup;
        if (message.tag != kChildPid) result->error = message.value;
    }
}

void Reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

SpawnResult Failed(SpawnStep step, int error) {
    SpawnResult result;
    result.failed = step;
    result.error = error;
    return result;
}

}  // namespace

SpawnResult SpawnProcess(const SpawnRequest& request) {
    std::vector<std::string> argv = request.argv;
    std::vector<std::string> environment = request.environment;
    std::vector<char*> argPointers = PointersTo(argv);
    std::vector<char*> envPointers = PointersTo(environment);

    UniqueFd devNull;
    if (request.quietStandardFiles) {
        devNull.reset(open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!devNull) return Failed(SpawnStep::kPrepare, errno);
    }
    UniquePipe status;
    if (int error = MakePipe(O_CLOEXEC, &status)) return Failed(SpawnStep::kPrepare, error);
    const ExecPlan plan{
        request.image.c_str(),
        argPointers.data(),
        request.ownEnvironment ? envPointers.data() : environ,
        request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str(),
        devNull.get(),
        request.handOnFd,
        status.write.get(),
        SIGRTMIN};
    const pid_t child = fork();
    if (child == 0) {
        if (request.detached) LaunchFromNewSession(plan);
        BecomeProgram(plan);
    }
    if (child < 0) return Failed(SpawnStep::kFork, errno);
    // Only the children write; the read below ends once they have exec'd or gone.
    devNull.reset();
    status.write.reset();
    SpawnResult result;
    if (!request.detached) result.pid = child;
    ReadStatus(status.read.get(), &result);
    if (request.detached || result.failed != SpawnStep::kNone) Reap(child);
    if (result.failed != SpawnStep::kNone) result.pid = 0;
    if (result.failed == SpawnStep::kNone && result.pid <= 0) {
        result = Failed(SpawnStep::kNoProgram, 0);
    }
    return result;
}

}  // namespace wincompat
