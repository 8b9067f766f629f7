// Processes (kernel32, psapi) against real processes: which ones are listed
// and opened (this machine's only), their modules and names, the access
// checks, and handles that outlive their process, even once its pid is reused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_machine.h"
#include "stand_in_process.h"
#include "wincompat/machine.h"
#include "wincompat/windows.h"

namespace {

using namespace tgtest;

// The rights a handle needs here for listing modules and reading names; AccessRights shows that
// handles with other rights are refused.
constexpr DWORD kQueryRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
// Stored as the last error before a call, so a test can tell "left untouched" from "set to some
// value". It also marks buffer space that must not be written.
constexpr DWORD kSentinel = 0xdeadbeef;

// EnumProcesses counts in bytes, so the result is divided by the size of a DWORD: 12 bytes mean 3
// pids. The buffer holds 4096 pids, and a longer list would be cut to that.
std::vector<DWORD> ListedProcessIds() {
    std::vector<DWORD> pids(4096);
    DWORD bytes = 0;
    EXPECT_TRUE(
        EnumProcesses(pids.data(), static_cast<DWORD>(pids.size() * sizeof(DWORD)), &bytes));
    pids.resize(bytes / sizeof(DWORD));
    return pids;
}

// Enumerates anew on every call, so the answer reflects the moment of asking and not an earlier
// list.
bool IsListed(pid_t pid) {
    std::vector<DWORD> pids = ListedProcessIds();
    return std::find(pids.begin(), pids.end(), static_cast<DWORD>(pid)) != pids.end();
}

// The base name, or "" with the last error left for the caller.
std::string BaseName(HANDLE process, HMODULE module = nullptr) {
    // A return of 0 means failure. Nothing else is called before returning, so the last error is
    // still the one GetModuleBaseNameA set.
    char name[MAX_PATH] = {};
    return GetModuleBaseNameA(process, module, name, sizeof name) ? name : "";
}

class ProcessTest : public ::testing::Test {
  protected:
    // A destructor's body runs before the members are destroyed, so elsewhere_ still holds its
    // path here.
    ~ProcessTest() override { RemoveTree(elsewhere_); }

    // The reference returned stays valid for the whole test, even when later calls make the vector
    // grow, because the vector moves only the pointers. A failed start is recorded but does not
    // stop the test.
    StandInProcess& start(const std::string& name, StandInOptions options) {
        processes_.push_back(std::make_unique<StandInProcess>(copies_, name, options));
        EXPECT_TRUE(processes_.back()->started()) << name;
        return *processes_.back();
    }
    StandInProcess& startHere(const std::string& name) { return start(name, {machine_.root()}); }
    // A directory outside this machine for other machines' roots and links.
    const std::string& elsewhere() const { return elsewhere_; }

    ScratchMachine machine_;
    ProgramCopies copies_;

  private:
    std::string elsewhere_ = MakeTempDirectory("tgelsewhere.");
    std::vector<std::unique_ptr<StandInProcess>> processes_;
};

TEST_F(ProcessTest, EnumProcessesListsThisMachinesProcessesOnly) {
    // A second name for the same directory. A process started with it belongs to this machine
    // although its root is spelled differently.
    const std::string link = elsewhere() + "/link-to-root";
    ASSERT_EQ(symlink(machine_.root().c_str(), link.c_str()), 0);
    struct Case {
        const char* what;
        StandInOptions options;
        bool listed;
    } cases[] = {
        {"this machine", {machine_.root()}, true},
        {"this machine, trailing slash", {machine_.root() + "/"}, true},
        {"this machine through a link", {link}, true},
        {"another machine", {elsewhere() + "/other-root"}, false},
        {"the default machine", {std::nullopt}, false},
    };
    std::vector<pid_t> pids;
    for (const Case& c : cases) pids.push_back(start("Lister.exe", c.options).pid());
    const std::vector<DWORD> listed = ListedProcessIds();
    // Searches that snapshot. IsListed would enumerate again for each case and could compare
    // different moments.
    auto isIn = [&](pid_t pid) {
        return std::find(listed.begin(), listed.end(), static_cast<DWORD>(pid)) != listed.end();
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(isIn(pids[i]), cases[i].listed) << cases[i].what;
    }
    EXPECT_TRUE(isIn(getpid())) << "this process, whose root was set after it started";
}

TEST_F(ProcessTest, EnumProcessesFillsWhatFits) {
    startHere("One.exe");
    // Two slots, but the call is told of only one. This process and One.exe both belong to the
    // list, so it has to be cut, and the sentinel in the second slot shows that nothing is written
    // past the stated size.
    DWORD pids[2] = {0, kSentinel};
    DWORD bytes = 0;
    EXPECT_TRUE(EnumProcesses(pids, sizeof(DWORD), &bytes));
    // The count is of bytes written, not bytes needed; EnumProcessModules differs, as ModuleNames
    // shows.
    EXPECT_EQ(bytes, sizeof(DWORD));
    EXPECT_NE(pids[0], 0u);
    EXPECT_EQ(pids[1], kSentinel);

    SetLastError(kSentinel);
    EXPECT_FALSE(EnumProcesses(nullptr, sizeof pids, &bytes));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
}

TEST_F(ProcessTest, OpenProcess) {
    StandInProcess& here = startHere("Here.exe");
    StandInProcess& other = start("Other.exe", {elsewhere()});
    StandInProcess& defaultMachine = start("Default.exe", {std::nullopt});
    StandInProcess& ended = startHere("Ended.exe");
    const pid_t endedPid = ended.pid();
    ended.kill();
    // On Linux thread ids share one number space with pids, and /proc resolves them too, so a
    // plain lookup would take this number for a process. OpenProcess must tell them apart.
    pid_t threadId = 0;
    std::mutex mutex;
    std::condition_variable done;
    bool finish = false;
    std::thread thread([&] {
        // The id is published under the mutex, and then the thread sleeps until finish is set. It
        // has to stay alive during the checks, or its id would merely be one that no longer
        // exists.
        std::unique_lock<std::mutex> lock(mutex);
        threadId = gettid();
        done.notify_all();
        done.wait(lock, [&] { return finish; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both orders: if the thread has already notified, the id is nonzero
        // and the wait returns at once.
        done.wait(lock, [&] { return threadId != 0; });
    }
    struct Case {
        const char* what;
        pid_t pid;
        DWORD error;  // ERROR_SUCCESS: opens, last error untouched
    } cases[] = {
        {"this process", getpid(), ERROR_SUCCESS},
        {"this machine's process", here.pid(), ERROR_SUCCESS},
        {"another machine's process", other.pid(), ERROR_INVALID_PARAMETER},
        {"the default machine's process", defaultMachine.pid(), ERROR_INVALID_PARAMETER},
        {"the system idle process (0)", 0, ERROR_INVALID_PARAMETER},
        {"a process that has ended", endedPid, ERROR_INVALID_PARAMETER},
        {"a thread that is not a process", threadId, ERROR_INVALID_PARAMETER},
        {"a kernel thread (default machine)", 2, ERROR_INVALID_PARAMETER},
    };
    // A successful open must leave the sentinel in place, and a failed one must replace it with
    // the expected code. Processes of other machines give the same error as pids that do not
    // exist.
    for (const Case& c : cases) {
        SetLastError(kSentinel);
        HANDLE process = OpenProcess(kQueryRead, FALSE, static_cast<DWORD>(c.pid));
        EXPECT_EQ(process != nullptr, c.error == ERROR_SUCCESS) << c.what;
        EXPECT_EQ(GetLastError(), c.error == ERROR_SUCCESS ? kSentinel : c.error) << c.what;
        if (process) {
            EXPECT_TRUE(CloseHandle(process)) << c.what;
        }
    }
    {
        // Set under the mutex so that the thread cannot check finish, miss the notification and
        // then sleep for good. The join must follow, because destroying a joinable std::thread
        // terminates the program.
        std::lock_guard<std::mutex> lock(mutex);
        finish = true;
    }
    done.notify_all();
    thread.join();
}

TEST_F(ProcessTest, ModuleNames) {
    StandInProcess& target = startHere("TessSvcAB.exe");
    HANDLE process = OpenProcess(kQueryRead, FALSE, target.pid());
    ASSERT_NE(process, nullptr);

    HMODULE modules[64];
    DWORD needed = 0;
    SetLastError(kSentinel);
    // Offers room for a single module on purpose: the call still succeeds and reports in needed
    // the bytes the full list takes.
    ASSERT_TRUE(EnumProcessModules(process, modules, sizeof modules[0], &needed));
    EXPECT_EQ(GetLastError(), kSentinel);
    // sleep is linked with the C library, so more than one module is needed.
    ASSERT_GE(needed, 2 * sizeof(HMODULE));
    // Checked before the second call so that the loop over needed / sizeof(HMODULE) entries stays
    // within the array.
    ASSERT_LE(needed, sizeof modules);
    ASSERT_TRUE(EnumProcessModules(process, modules, sizeof modules, &needed));
    std::vector<std::string> names;
    for (DWORD i = 0; i < needed / sizeof(HMODULE); ++i)
        names.push_back(BaseName(process, modules[i]));
    EXPECT_EQ(names[0], "TessSvcAB.exe") << "the executable comes first";
    EXPECT_NE(std::find(names.begin(), names.end(), "libc.so.6"), names.end());

    // The result counts characters without the terminator: "TessSvcAB.exe" has 13, so size 14 fits
    // exactly, while size 5 yields "Tess" and 4 and still counts as success. Size 0 has no room
    // even for the terminator and is an error.
    struct Case {
        HMODULE module;
        DWORD size;
        DWORD result;
        const char* name;
        DWORD error;
    } cases[] = {
        {nullptr, MAX_PATH, 13, "TessSvcAB.exe", kSentinel},  // null: the executable
        {modules[0], MAX_PATH, 13, "TessSvcAB.exe", kSentinel},
        {modules[0], 14, 13, "TessSvcAB.exe", kSentinel},  // exactly fits
        {modules[0], 5, 4, "Tess", kSentinel},             // cut to fit, terminated
        {reinterpret_cast<HMODULE>(0x1234), MAX_PATH, 0, "", ERROR_INVALID_HANDLE},
        {modules[0], 0, 0, "", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Zeroed for each row, so after a failed call the buffer must still compare equal to "".
        char name[MAX_PATH] = {};
        SetLastError(kSentinel);
        EXPECT_EQ(GetModuleBaseNameA(process, c.module, name, c.size), c.result) << c.name;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_TRUE(CloseHandle(process));
}

TEST_F(ProcessTest, NameOfADeletedExecutable) {
    StandInProcess& target = startHere("Deleted.exe");
    // Removes the file while its process runs. Linux then adds " (deleted)" to the target of
    // /proc/<pid>/exe, and that suffix must not show up in the name.
    ASSERT_EQ(unlink(copies_.sleeper("Deleted.exe").c_str()), 0);
    HANDLE process = OpenProcess(kQueryRead, FALSE, target.pid());
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(BaseName(process), "Deleted.exe");
    CloseHandle(process);
}

TEST_F(ProcessTest, CurrentProcess) {
    EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(LONG_PTR{-1}));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    // The name of this test's own executable, so renaming the test program means changing it here
    // and below.
    EXPECT_EQ(BaseName(GetCurrentProcess()), "wincompat_tests");
    HMODULE first = nullptr;
    DWORD needed = 0;
    // Room for one module is enough, since the executable comes first, and
    // GetModuleHandleA(nullptr) must give that same handle.
    ASSERT_TRUE(EnumProcessModules(GetCurrentProcess(), &first, sizeof first, &needed));
    EXPECT_EQ(GetModuleHandleA(nullptr), first);
    SetLastError(kSentinel);
    EXPECT_TRUE(CloseHandle(GetCurrentProcess())) << "the pseudo handle closes as a no-op";
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(BaseName(GetCurrentProcess()), "wincompat_tests") << "and stays usable";
}

TEST_F(ProcessTest, AccessRights) {
    StandInProcess& target = startHere("Rights.exe");
    // Two handles to one process, each with a single right. Neither right allows modules to be
    // read, and only the second allows termination.
    HANDLE limited = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, target.pid());
    HANDLE terminateOnly = OpenProcess(PROCESS_TERMINATE, FALSE, target.pid());
    ASSERT_NE(limited, nullptr);
    ASSERT_NE(terminateOnly, nullptr);
    HMODULE module = nullptr;
    DWORD needed = 0;
    for (HANDLE process : {limited, terminateOnly}) {
        SetLastError(kSentinel);
        EXPECT_FALSE(EnumProcessModules(process, &module, sizeof module, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        SetLastError(kSentinel);
        EXPECT_EQ(BaseName(process), "");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    SetLastError(kSentinel);
    // The refused attempt comes first, while the process is still running, so that running() can
    // prove that it had no effect.
    EXPECT_FALSE(TerminateProcess(limited, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(target.running());

    SetLastError(kSentinel);
    EXPECT_TRUE(TerminateProcess(terminateOnly, 1));
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_TRUE(target.waitForEnd());
    CloseHandle(limited);
    CloseHandle(terminateOnly);
}

TEST_F(ProcessTest, BadHandles) {
    HANDLE token = nullptr;
    // A live handle of another kind: the process functions must check what a handle refers to and
    // not only whether it exists. It is opened before the other handle is closed, so it cannot
    // take over the closed value.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    HANDLE closed = OpenProcess(kQueryRead, FALSE, getpid());
    ASSERT_TRUE(CloseHandle(closed));
    struct Case {
        const char* what;
        HANDLE handle;
    } cases[] = {
        {"null", nullptr},
        {"never opened", reinterpret_cast<HANDLE>(0x7654)},
        {"closed", closed},
        {"a token, not a process", token},
    };
    for (const Case& c : cases) {
        HMODULE module = nullptr;
        DWORD needed = 0;
        BOOL wow64 = TRUE;
        SetLastError(kSentinel);
        EXPECT_FALSE(EnumProcessModules(c.handle, &module, sizeof module, &needed)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
        SetLastError(kSentinel);
        EXPECT_EQ(BaseName(c.handle), "") << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
        SetLastError(kSentinel);
        EXPECT_FALSE(TerminateProcess(c.handle, 1)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
        SetLastError(kSentinel);
        EXPECT_FALSE(IsWow64Process(c.handle, &wow64)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
    }
    EXPECT_TRUE(CloseHandle(token));
    // By now the token is closed as well. Closing a handle twice is an error, unlike closing the
    // pseudo handle, which succeeds each time.
    for (HANDLE handle : {static_cast<HANDLE>(nullptr), closed, token}) {
        SetLastError(kSentinel);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST_F(ProcessTest, SystemLibrariesAndIsWow64Process) {
    HMODULE kernel32 = GetModuleHandleA("kernel32");
    ASSERT_NE(kernel32, nullptr);
    struct ModuleCase {
        const char* name;
        HMODULE expected;
        DWORD error;
    } modules[] = {
        {"KERNEL32.DLL", kernel32, kSentinel},
        {"Kernel32.dll", kernel32, kSentinel},
        {"nosuch.dll", nullptr, ERROR_MOD_NOT_FOUND},
        {"kernel", nullptr, ERROR_MOD_NOT_FOUND},
    };
    for (const ModuleCase& c : modules) {
        SetLastError(kSentinel);
        EXPECT_EQ(GetModuleHandleA(c.name), c.expected) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    FARPROC found = GetProcAddress(kernel32, "IsWow64Process");
    ASSERT_NE(found, nullptr);
    // The detour through void (*)() keeps GCC's -Wcast-function-type quiet, since it accepts that
    // type as a match for every function type.
    auto isWow64Process =
        reinterpret_cast<LPFN_ISWOW64PROCESS>(reinterpret_cast<void (*)()>(found));
    // Starts as TRUE so that the FALSE expected below can only come from the call.
    BOOL wow64 = TRUE;
    SetLastError(kSentinel);
    EXPECT_TRUE(isWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64) << "a native 64-bit process";
    EXPECT_EQ(GetLastError(), kSentinel);

    struct ProcCase {
        HMODULE module;
        const char* name;
        DWORD error;
    } procs[] = {
        {kernel32, "NoSuchFunction", ERROR_PROC_NOT_FOUND},
        {kernel32, "iswow64process", ERROR_PROC_NOT_FOUND},  // exported names are exact
        {GetModuleHandleA("advapi32"), "IsWow64Process", ERROR_PROC_NOT_FOUND},
        {nullptr, "IsWow64Process", ERROR_MOD_NOT_FOUND},
    };
    for (const ProcCase& c : procs) {
        SetLastError(kSentinel);
        EXPECT_EQ(GetProcAddress(c.module, c.name), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST_F(ProcessTest, TerminateProcessEndsIt) {
    StandInProcess& target = startHere("Victim.exe");
    // PROCESS_TERMINATE alone is enough to end a process; no query right is needed.
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, target.pid());
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(TerminateProcess(process, 3));
    // Waits before looking at the list, because a process need not be gone at the moment
    // TerminateProcess returns.
    EXPECT_TRUE(target.waitForEnd());
    EXPECT_FALSE(IsListed(target.pid()));
    CloseHandle(process);
}

// A process handle opened with SYNCHRONIZE is signalled once its process has
// ended (a zombie counts as ended), as on Windows; without the right the wait
// fails with ERROR_ACCESS_DENIED.
TEST_F(ProcessTest, WaitingForAProcessToEnd) {
    StandInProcess& target = startHere("Waited.exe");
    // The two handles differ only in SYNCHRONIZE, so the failed wait below can be due to nothing
    // else.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, target.pid());
    HANDLE withoutRight = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, target.pid());
    ASSERT_NE(process, nullptr);
    ASSERT_NE(withoutRight, nullptr);
    // A timeout of 0 polls and one of 100 milliseconds really waits; both must time out while the
    // process runs.
    EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(process, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    SetLastError(kSentinel);
    EXPECT_EQ(WaitForSingleObject(withoutRight, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Ended with a signal, because neither handle was opened with PROCESS_TERMINATE.
    ASSERT_EQ(kill(target.pid(), SIGKILL), 0);
    // Comes before waitForEnd, so the handle must be signalled without the process having been
    // reaped. The 10 seconds are only an upper limit.
    EXPECT_EQ(WaitForSingleObject(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    target.waitForEnd();
    // The handle stays signalled after the process has been reaped; a wait does not use the signal
    // up.
    EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(withoutRight);
    CloseHandle(process);
}

// A handle outlives its process: once the process has ended (a zombie, then
// reaped) the handle reads nothing and ends nothing.
TEST_F(ProcessTest, HandleToAnEndedProcess) {
    StandInProcess& target = startHere("Ended.exe");
    // Asks for every right used below, so the errors come from the process having ended and not
    // from a missing right.
    HANDLE process = OpenProcess(kQueryRead | PROCESS_TERMINATE, FALSE, target.pid());
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(kill(target.pid(), SIGKILL), 0);
    // kill returns before the process is dead. State Z means ended but not reaped, which is what
    // the first pass of the loop needs.
    ASSERT_TRUE(
        WaitFor([&] { return ProcessState(target.pid()) == 'Z'; }, std::chrono::seconds(10)));
    for (const char* stage : {"ended, not yet reaped", "reaped"}) {
        HMODULE module = nullptr;
        DWORD needed = 0;
        SetLastError(kSentinel);
        EXPECT_FALSE(EnumProcessModules(process, &module, sizeof module, &needed)) << stage;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY)) << stage;
        SetLastError(kSentinel);
        EXPECT_EQ(BaseName(process), "") << stage;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY)) << stage;
        SetLastError(kSentinel);
        EXPECT_FALSE(TerminateProcess(process, 1)) << stage;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << stage;
        EXPECT_FALSE(IsListed(target.pid())) << stage;
        // At the end of the first pass this reaps the zombie, so the second pass repeats the same
        // checks on a process that is gone entirely.
        target.waitForEnd();
    }
    EXPECT_TRUE(CloseHandle(process));
}

// Makes the kernel hand out `pid` to the next process it creates, through
// ns_last_pid. Returns false when this process may not set it.
bool AimNextPid(pid_t pid) {
    // The kernel starts its search just after the number written: for pid 1234 this writes "1233".
    // It is no guarantee, as another process may be created first. Writing needs privileges, and
    // without them the function returns false.
    int fd = open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
    if (fd < 0) return false;
    std::string text = std::to_string(pid - 1);
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

TEST_F(ProcessTest, HandleDoesNotFollowAReusedPid) {
    StandInProcess& first = startHere("First.exe");
    const pid_t pid = first.pid();
    HANDLE process = OpenProcess(kQueryRead | PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    // The pid has to be free before the kernel can hand it out again.
    first.kill();
    // Other processes on the machine may take the pid first: try a few times.
    StandInProcess* reuser = nullptr;
    for (int attempt = 0; attempt < 50 && !reuser; ++attempt) {
        // Repeated for every attempt, because each process created moves the kernel's counter on.
        if (!AimNextPid(pid)) GTEST_SKIP() << "ns_last_pid cannot be written here";
        StandInProcess& candidate = startHere("Reuser.exe");
        if (candidate.pid() == pid)
            reuser = &candidate;
        else
            candidate.kill();
    }
    ASSERT_NE(reuser, nullptr) << "pid " << pid << " was not handed out again";

    // The number is in use again, yet the old handle must give the same errors as in
    // HandleToAnEndedProcess: it stands for one process, not for a pid.
    SetLastError(kSentinel);
    EXPECT_EQ(BaseName(process), "") << "the old handle must not read the new process";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
    SetLastError(kSentinel);
    EXPECT_FALSE(TerminateProcess(process, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(reuser->running()) << "the new process must survive";

    // A new handle for the same number does reach the new process, so the failures above belong to
    // the old handle alone.
    HANDLE fresh = OpenProcess(kQueryRead, FALSE, pid);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(BaseName(fresh), "Reuser.exe");
    CloseHandle(fresh);
    CloseHandle(process);
}

// A kernel thread belongs to the default machine; it can be opened, but has
// no executable to read.
TEST(KernelThread, HasNoModules) {
    if (geteuid() != 0) GTEST_SKIP() << "opening a kernel thread needs root";
    // In a container, pid 2 may be an ordinary process or not exist at all.
    if (ReadFile("/proc/2/comm") != "kthreadd\n") GTEST_SKIP() << "no kthreadd at pid 2";
    const char* root = getenv("WINCOMPAT_ROOT");
    // Copied because the pointer from getenv may no longer be valid once the variable is changed.
    const std::string saved = root ? root : "";
    unsetenv("WINCOMPAT_ROOT");
    wincompat::ResetMachine();
    HANDLE process = OpenProcess(kQueryRead, FALSE, 2);
    // The checks from here on are EXPECT and not ASSERT: an ASSERT would leave the function at
    // once and skip the lines that restore WINCOMPAT_ROOT for later tests.
    EXPECT_NE(process, nullptr);
    HMODULE module = nullptr;
    DWORD needed = 0;
    SetLastError(kSentinel);
    EXPECT_FALSE(EnumProcessModules(process, &module, sizeof module, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
    SetLastError(kSentinel);
    EXPECT_EQ(BaseName(process), "");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
    CloseHandle(process);
    // Restored only if it was set before; otherwise it would end up set but empty, which is not
    // the same as unset.
    if (root) setenv("WINCOMPAT_ROOT", saved.c_str(), 1);
    wincompat::ResetMachine();
}

// An unprivileged process cannot open another user's process: Linux denies it
// ptrace-read access, so it is neither opened nor listed.
TEST_F(ProcessTest, AnotherUsersProcessIsNotOpened) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start processes as two users";
    StandInProcess& rootOwned = startHere("RootOwned.exe");
    StandInProcess& ownedByNobody = start("Nobody.exe", {machine_.root(), true});
    // Runs the probe in a child under user and group 65534, so this process keeps its root rights
    // for the rest of the run. A nonzero exit is reported with the probe's error output.
    auto probe = [&](std::vector<std::string> args) {
        ChildOptions options;
        options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        BinPath("wincompat_probe")};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        ChildResult result = RunChild(options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    EXPECT_EQ(probe({"open", std::to_string(rootOwned.pid())}), "handle=0 error=5\n");
    EXPECT_EQ(probe({"open", std::to_string(ownedByNobody.pid())}), "handle=1 error=3735928559\n");
    // The leading newline lets the first pid be found like the others. Searching with a newline on
    // both sides matches whole lines, so 123 is not found inside 51234.
    const std::string listed = "\n" + probe({"enum"});
    EXPECT_NE(listed.find("\n" + std::to_string(ownedByNobody.pid()) + "\n"), std::string::npos);
    EXPECT_EQ(listed.find("\n" + std::to_string(rootOwned.pid()) + "\n"), std::string::npos);
}

}  // namespace
