// Below the manager's calls: what a started service process inherits from its
// starter, and what the starter and the service are left holding when the
// launch or the connection fails.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "services_fixture.h"
#include "services_launch.h"

namespace tgtest {
namespace {

size_t OpenDescriptorCount() {
    size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

// The SigIgn mask of /proc/PID/status: bit N-1 is signal N.
unsigned long long IgnoredSignals(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t line = status.find("\nSigIgn:");
    return line == std::string::npos ? 0 : strtoull(status.c_str() + line + 8, nullptr, 16);
}

unsigned long long Bit(int signal) {
    return 1ULL << (signal - 1);
}

TEST_F(ServicesTest, LaunchResetsStandardSignalsAndLeavesRealTimeOnesAlone) {
    const int realTime = SIGRTMIN + 2;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldUser, oldRealTime;
    sigaction(SIGUSR1, &ignore, &oldUser);
    sigaction(realTime, &ignore, &oldRealTime);
    wincompat::LaunchedProcess launched;
    const DWORD error =
        wincompat::LaunchServiceProcess(StubCommand("hang"), "WcSignals", 1, &launched);
    sigaction(SIGUSR1, &oldUser, nullptr);
    sigaction(realTime, &oldRealTime, nullptr);
    ASSERT_EQ(error, 0u);

    const unsigned long long ignored = IgnoredSignals(launched.identity.pid);
    wincompat::KillServiceProcess(launched.identity);
    EXPECT_EQ(ignored & Bit(SIGUSR1), 0u) << "a standard signal starts at its default";
    EXPECT_NE(ignored & Bit(realTime), 0u) << "a real-time signal stays as the starter left it";
}

// With every descriptor number taken but the five that the launch opens for
// itself, the service process cannot move its pipes out of the way: the
// launch must say so rather than run a service without them.
TEST_F(ServicesTest, LaunchFailsWhenTheServiceCannotSetUpItsDescriptors) {
    const std::string command = StubCommand("hang");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> fillers;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
        for (int i = 0; i < 5 && !fillers.empty(); ++i) {
            close(fillers.back());
            fillers.pop_back();
        }
        wincompat::LaunchedProcess launched;
        const DWORD error = wincompat::LaunchServiceProcess(command, "WcCrowded", 1, &launched);
        if (!error) wincompat::KillServiceProcess(launched.identity);
        _exit(error < 256 ? static_cast<int>(error) : 255);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ERROR_TOO_MANY_OPEN_FILES);
}

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) >= 0;
}

TEST(UniqueFd, ClosesWhatItHoldsOnceWhereverItWasMoved) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    {
        wincompat::UniqueFd first(fds[0]);
        wincompat::UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        wincompat::UniqueFd other(fds[1]);
        other = std::move(second);
        EXPECT_FALSE(IsOpen(fds[1])) << "the one it held before is closed";
        EXPECT_TRUE(IsOpen(fds[0])) << "a move closes nothing";
    }
    EXPECT_FALSE(IsOpen(fds[0]));
}

void WINAPI NeverRuns(DWORD, LPSTR*) {}

// A process that carries a start pairing the manager does not know: the
// dispatcher refuses it, closes the starter's pipe (so that the starter
// learns at once) and keeps nothing else open.
TEST_F(ServicesTest, RefusedDispatcherClosesTheStartersPipeAndLeavesNothingOpen) {
    ASSERT_NE(CreateStub("WcPaired", "serve"), nullptr);
    struct Case {
        const char* what;
        const char* name;
        const char* token;
    } cases[] = {
        {"no such service", "WcNoSuch", "12345"},
        {"a stopped service", "WcPaired", "12345"},
        {"no start token", "WcPaired", "0"},
    };
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<LPSTR>("WcPaired"), NeverRuns}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC | O_NONBLOCK), 0);
        setenv(wincompat::kServiceNameVariable, c.name, 1);
        setenv(wincompat::kServiceTokenVariable, c.token, 1);
        setenv(wincompat::kServiceReadyFdVariable, std::to_string(ready[1]).c_str(), 1);
        const size_t before = OpenDescriptorCount();
        SetLastError(kSentinel);
        EXPECT_FALSE(StartServiceCtrlDispatcherA(table)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT))
            << c.what;
        char byte;
        EXPECT_EQ(read(ready[0], &byte, 1), 0) << c.what << ": the starter sees the end";
        EXPECT_EQ(OpenDescriptorCount(), before - 1) << c.what;
        close(ready[0]);
        if (fcntl(ready[1], F_GETFD) >= 0) close(ready[1]);
    }
}

}  // namespace
}  // namespace tgtest
