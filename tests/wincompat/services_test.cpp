// The service manager's calls, each with its expected result and last error
// (set to a sentinel before the call), against real service processes and
// the real machine database. service_stub plays the services.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "database.h"
#include "services_fixture.h"
#include "wincompat/driver_image.h"
#include "wincompat/machine.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;

// One call: what it returns (nonzero or not) and the last error after it
// (kSentinel when the call must leave it alone).
struct CallCase {
    const char* what;
    std::function<BOOL()> call;
    bool succeeds;
    DWORD error;
};

void ExpectCalls(const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        SetLastError(kSentinel);
        const bool succeeded = c.call() != FALSE;
        EXPECT_EQ(succeeded, c.succeeds) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

// Runs SQL on the machine database, to damage or forge what a test needs.
void ExecuteSql(const std::string& sql) {
    DWORD error = wincompat::RunTransaction(true, [&](sqlite3* db) -> DWORD {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? ERROR_SUCCESS
                                                                                     : ERROR_BADDB;
    });
    ASSERT_EQ(error, 0u) << sql;
}

SERVICE_STATUS FilledStatus() {
    SERVICE_STATUS status;
    memset(&status, 0xff, sizeof status);
    return status;
}

// The live processes of this machine that run service_stub.
std::vector<pid_t> StubProcesses() {
    std::vector<pid_t> found;
    for (pid_t pid : wincompat::ListProcessIds()) {
        wincompat::ProcessIdentity identity;
        std::string image;
        if (pid != getpid() && wincompat::FindMachineProcess(pid, &identity) == 0 &&
            wincompat::ReadProcessExecutable(pid, &image) == 0 &&
            image == BinPath("service_stub")) {
            found.push_back(pid);
        }
    }
    return found;
}

ChildOptions Command(std::vector<std::string> argv) {
    ChildOptions options;
    options.argv = std::move(argv);
    return options;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

bool ProcessEnded(pid_t pid, unsigned long long startTime) {
    return WaitFor([&] { return !wincompat::ProcessIsAlive({pid, startTime}); }, 10s);
}

TEST_F(ServicesTest, NullAndClosedHandlesFailWith6) {
    SC_HANDLE closedManager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(CloseServiceHandle(closedManager));
    SC_HANDLE service = CreateStub("WcHandles", "serve");
    ASSERT_NE(service, nullptr);
    SC_HANDLE closedService = OpenServiceA(manager_, "WcHandles", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(CloseServiceHandle(closedService));
    SERVICE_STATUS status;
    DWORD needed, returned;
    ENUM_SERVICE_STATUSA entries[4];
    auto opened = [](SC_HANDLE handle) {
        CloseServiceHandle(handle);
        return handle != nullptr;
    };
    ExpectCalls({
        {"OpenServiceA(null manager)",
         [&] { return opened(OpenServiceA(nullptr, "WcHandles", SERVICE_ALL_ACCESS)); }, false,
         ERROR_INVALID_HANDLE},
        {"OpenServiceA(closed manager)",
         [&] { return opened(OpenServiceA(closedManager, "WcHandles", SERVICE_ALL_ACCESS)); },
         false, ERROR_INVALID_HANDLE},
        {"OpenServiceA(service handle as manager)",
         [&] { return opened(OpenServiceA(service, "WcHandles", SERVICE_ALL_ACCESS)); }, false,
         ERROR_INVALID_HANDLE},
        {"CreateServiceA(null manager)",
         [&] {
             return opened(CreateServiceA(nullptr, "WcNew", "WcNew", SERVICE_ALL_ACCESS,
                                          SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                          SERVICE_ERROR_NORMAL, "/bin/true", nullptr, nullptr,
                                          nullptr, nullptr, nullptr));
         },
         false, ERROR_INVALID_HANDLE},
        {"StartServiceA(null)", [&] { return StartServiceA(nullptr, 0, nullptr); }, false,
         ERROR_INVALID_HANDLE},
        {"StartServiceA(closed)", [&] { return StartServiceA(closedService, 0, nullptr); }, false,
         ERROR_INVALID_HANDLE},
        {"StartServiceA(manager handle)", [&] { return StartServiceA(manager_, 0, nullptr); },
         false, ERROR_INVALID_HANDLE},
        {"ControlService(null)",
         [&] { return ControlService(nullptr, SERVICE_CONTROL_STOP, &status); }, false,
         ERROR_INVALID_HANDLE},
        {"ControlService(closed)",
         [&] { return ControlService(closedService, SERVICE_CONTROL_STOP, &status); }, false,
         ERROR_INVALID_HANDLE},
        {"QueryServiceStatus(null)", [&] { return QueryServiceStatus(nullptr, &status); }, false,
         ERROR_INVALID_HANDLE},
        {"QueryServiceStatus(closed)", [&] { return QueryServiceStatus(closedService, &status); },
         false, ERROR_INVALID_HANDLE},
        {"DeleteService(null)", [&] { return DeleteService(nullptr); }, false,
         ERROR_INVALID_HANDLE},
        {"DeleteService(closed)", [&] { return DeleteService(closedService); }, false,
         ERROR_INVALID_HANDLE},
        {"ChangeServiceConfigA(closed)",
         [&] {
             return ChangeServiceConfigA(closedService, SERVICE_NO_CHANGE, SERVICE_DISABLED,
                                         SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
         },
         false, ERROR_INVALID_HANDLE},
        {"QueryServiceConfigA(null)",
         [&] { return QueryServiceConfigA(nullptr, nullptr, 0, &needed); }, false,
         ERROR_INVALID_HANDLE},
        {"EnumServicesStatusA(closed)",
         [&] {
             return EnumServicesStatusA(closedManager, SERVICE_WIN32, SERVICE_STATE_ALL, entries,
                                        sizeof entries, &needed, &returned, nullptr);
         },
         false, ERROR_INVALID_HANDLE},
        {"CloseServiceHandle(closed)", [&] { return CloseServiceHandle(closedService); }, false,
         ERROR_INVALID_HANDLE},
        // The setup program closes handles that may be null before it reads
        // the error of an earlier call.
        {"CloseServiceHandle(null) leaves the last error",
         [&] { return CloseServiceHandle(nullptr); }, false, kSentinel},
    });
}

TEST_F(ServicesTest, CreateAndOpenIgnoreCase) {
    ASSERT_NE(CreateStub("WcCase", "serve"), nullptr);
    SC_HANDLE connectOnly = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(connectOnly, nullptr);
    auto create = [&](SC_HANDLE manager, const char* name, const char* display, DWORD type,
                      DWORD start, DWORD errorControl, const char* path) {
        SC_HANDLE handle =
            CreateServiceA(manager, name, display, SERVICE_ALL_ACCESS, type, start, errorControl,
                           path, nullptr, nullptr, nullptr, nullptr, nullptr);
        CloseServiceHandle(handle);
        return handle != nullptr;
    };
    auto open = [&](const char* name) {
        SC_HANDLE handle = OpenServiceA(manager_, name, SERVICE_ALL_ACCESS);
        CloseServiceHandle(handle);
        return handle != nullptr;
    };
    const DWORD own = SERVICE_WIN32_OWN_PROCESS, demand = SERVICE_DEMAND_START,
                normal = SERVICE_ERROR_NORMAL;
    ExpectCalls({
        {"open WCCASE", [&] { return open("WCCASE"); }, true, kSentinel},
        {"open wccase", [&] { return open("wccase"); }, true, kSentinel},
        {"open a missing service", [&] { return open("WcMissing"); }, false,
         ERROR_SERVICE_DOES_NOT_EXIST},
        {"open an empty name", [&] { return open(""); }, false, ERROR_INVALID_NAME},
        {"create wccase",
         [&] { return create(manager_, "wccase", "x", own, demand, normal, "/x"); }, false,
         ERROR_SERVICE_EXISTS},
        {"create a display name that is a service name",
         [&] { return create(manager_, "WcOther", "WCCASE", own, demand, normal, "/x"); }, false,
         ERROR_DUPLICATE_SERVICE_NAME},
        {"create a name with a backslash",
         [&] { return create(manager_, "Wc\\Bad", nullptr, own, demand, normal, "/x"); }, false,
         ERROR_INVALID_NAME},
        {"create an empty name",
         [&] { return create(manager_, "", nullptr, own, demand, normal, "/x"); }, false,
         ERROR_INVALID_NAME},
        {"create an unknown type",
         [&] { return create(manager_, "WcBad", nullptr, 0x40, demand, normal, "/x"); }, false,
         ERROR_INVALID_PARAMETER},
        {"create an unknown start type",
         [&] { return create(manager_, "WcBad", nullptr, own, 5, normal, "/x"); }, false,
         ERROR_INVALID_PARAMETER},
        {"create a program that starts at boot",
         [&] { return create(manager_, "WcBad", nullptr, own, SERVICE_BOOT_START, normal, "/x"); },
         false, ERROR_INVALID_PARAMETER},
        {"create an unknown error control",
         [&] { return create(manager_, "WcBad", nullptr, own, demand, 9, "/x"); }, false,
         ERROR_INVALID_PARAMETER},
        {"create without an image",
         [&] { return create(manager_, "WcBad", nullptr, own, demand, normal, nullptr); }, false,
         ERROR_INVALID_PARAMETER},
        {"create through a manager opened to connect only",
         [&] { return create(connectOnly, "WcBad", nullptr, own, demand, normal, "/x"); }, false,
         ERROR_ACCESS_DENIED},
        {"create a second service",
         [&] { return create(manager_, "WcTwo", nullptr, own, SERVICE_AUTO_START, normal, "/x"); },
         true, kSentinel},
    });
    CloseServiceHandle(connectOnly);
}

TEST_F(ServicesTest, ConfigAndEnumerationFillCallerBuffers) {
    const std::string command = StubCommand("serve");
    ASSERT_NE(CreateStub("WcConfA", "serve"), nullptr);
    SC_HANDLE service = CreateStub("WcConfB", "serve", SERVICE_AUTO_START);
    ASSERT_NE(service, nullptr);

    DWORD needed = 0;
    SetLastError(kSentinel);
    EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGA));
    std::vector<unsigned char> buffer(needed);
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_STREQ(config->lpBinaryPathName, command.c_str());
    EXPECT_STREQ(config->lpDisplayName, "WcConfB");

    ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DISABLED,
                                     SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, "Shown Name"));
    ASSERT_TRUE(QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed) ||
                GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(needed);
    config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_STREQ(config->lpDisplayName, "Shown Name");
    EXPECT_STREQ(config->lpBinaryPathName, command.c_str());

    // One entry's room: the first comes back with 234, the second after it.
    ENUM_SERVICE_STATUSA entries[8];
    DWORD returned = 0, resume = 0;
    const DWORD oneEntry = sizeof(ENUM_SERVICE_STATUSA) + 2 * sizeof("WcConfA");
    SetLastError(kSentinel);
    EXPECT_FALSE(EnumServicesStatusA(manager_, SERVICE_WIN32, SERVICE_STATE_ALL, entries, oneEntry,
                                     &needed, &returned, &resume));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    ASSERT_EQ(returned, 1u);
    EXPECT_STREQ(entries[0].lpServiceName, "WcConfA");
    EXPECT_EQ(entries[0].ServiceStatus.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(needed, sizeof(ENUM_SERVICE_STATUSA) + sizeof("WcConfB") + sizeof("Shown Name"));
    ASSERT_TRUE(EnumServicesStatusA(manager_, SERVICE_WIN32, SERVICE_STATE_ALL, entries,
                                    sizeof entries, &needed, &returned, &resume));
    ASSERT_EQ(returned, 1u);
    EXPECT_STREQ(entries[0].lpServiceName, "WcConfB");
    EXPECT_STREQ(entries[0].lpDisplayName, "Shown Name");
    EXPECT_EQ(resume, 0u);
    // Drivers only: none.
    ASSERT_TRUE(EnumServicesStatusA(manager_, SERVICE_DRIVER, SERVICE_STATE_ALL, entries,
                                    sizeof entries, &needed, &returned, nullptr));
    EXPECT_EQ(returned, 0u);

    SERVICE_STATUS_PROCESS status;
    SetLastError(kSentinel);
    EXPECT_FALSE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                      reinterpret_cast<LPBYTE>(&status), sizeof status - 1,
                                      &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, sizeof status);
}

TEST_F(ServicesTest, StartReturnsOnceTheServiceConnected) {
    SC_HANDLE service = CreateStub("WcRun", "serve --log=" + LogPath("WcRun"));
    ASSERT_NE(service, nullptr);
    SetLastError(kSentinel);
    ASSERT_TRUE(Start(service)) << GetLastError();
    EXPECT_EQ(GetLastError(), kSentinel);
    // Connected: its control channel answers at once.
    SERVICE_STATUS interrogated = FilledStatus();
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &interrogated))
        << GetLastError();

    const SERVICE_STATUS_PROCESS status = Status(service);
    EXPECT_TRUE(status.dwCurrentState == SERVICE_START_PENDING ||
                status.dwCurrentState == SERVICE_RUNNING)
        << status.dwCurrentState;
    const pid_t pid = static_cast<pid_t>(status.dwProcessId);
    ASSERT_GT(pid, 0);
    std::string image;
    ASSERT_EQ(wincompat::ReadProcessExecutable(pid, &image), 0);
    EXPECT_EQ(image, BinPath("service_stub"));
    // Detached: in a session of its own, and not this process's child.
    EXPECT_NE(getsid(pid), getsid(0));
    EXPECT_EQ(getsid(pid) == pid, false) << "a session leader could take a terminal";
    EXPECT_NE(waitpid(pid, nullptr, WNOHANG), pid);

    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    EXPECT_EQ(Status(service).dwProcessId, status.dwProcessId);
    const std::string log = ReadFile(LogPath("WcRun"));
    EXPECT_TRUE(Contains(log, "main WcRun\n")) << log;
    EXPECT_TRUE(Contains(log, "root " + machine_.root() + "\n")) << log;

    SetLastError(kSentinel);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
}

TEST_F(ServicesTest, StartArgumentsReachServiceMain) {
    SC_HANDLE service = CreateStub("WcArgs", "serve --log=" + LogPath("WcArgs"));
    ASSERT_NE(service, nullptr);
    LPCSTR args[] = {"alpha", "two words"};
    ASSERT_TRUE(StartServiceA(service, 2, args)) << GetLastError();
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    EXPECT_TRUE(Contains(ReadFile(LogPath("WcArgs")), "main WcArgs alpha two words\n"));
    SERVICE_STATUS status;
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
}

TEST_F(ServicesTest, StartReportsWhyTheImageCannotRun) {
    const std::string root = machine_.root();
    WriteFile(root + "/text.exe", "just some text\n");
    WriteFile(root + "/garbage.exe", std::string("\x01\x02\x03\x04garbage", 11));
    chmod((root + "/garbage.exe").c_str(), 0755);
    mkdir((root + "/folder.exe").c_str(), 0755);
    struct Case {
        const char* what;
        std::string commandLine;
        DWORD error;
    } cases[] = {
        {"missing image", root + "/missing/service.exe", ERROR_FILE_NOT_FOUND},
        {"quoted missing image with arguments", "\"" + root + "/none.exe\" -x",
         ERROR_FILE_NOT_FOUND},
        {"file that may not be run", root + "/text.exe", ERROR_BAD_EXE_FORMAT},
        {"runnable file that is no program", root + "/garbage.exe", ERROR_BAD_EXE_FORMAT},
        {"directory", root + "/folder.exe", ERROR_BAD_EXE_FORMAT},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "WcBadImage" + std::to_string(n++);
        SC_HANDLE service = Create(name, c.commandLine);
        ASSERT_NE(service, nullptr) << c.what;
        SetLastError(kSentinel);
        EXPECT_FALSE(StartServiceA(service, 0, nullptr)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        const SERVICE_STATUS_PROCESS status = Status(service);
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED)) << c.what;
        EXPECT_EQ(status.dwWin32ExitCode, c.error) << c.what;
    }
}

TEST_F(ServicesTest, DisabledServiceDoesNotStart) {
    SC_HANDLE service = CreateStub("WcDisabled", "serve", SERVICE_DISABLED);
    ASSERT_NE(service, nullptr);
    SetLastError(kSentinel);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
    EXPECT_TRUE(StubProcesses().empty());
}

TEST_F(ServicesTest, StartFailsWith1053WhenTheProcessDoesNotConnect) {
    // A short time limit instead of Windows' 30 s for the process that hangs.
    setenv("WINCOMPAT_SERVICE_CONNECT_TIMEOUT_MS", "1500", 1);
    struct Case {
        const char* name;
        const char* mode;
    } cases[] = {{"WcExitsEarly", "exit-early"}, {"WcHangs", "hang"}};
    for (const Case& c : cases) {
        SC_HANDLE service = CreateStub(c.name, c.mode);
        ASSERT_NE(service, nullptr);
        SetLastError(kSentinel);
        EXPECT_FALSE(Start(service)) << c.mode;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT)) << c.mode;
        EXPECT_EQ(Status(service).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED)) << c.mode;
        // The process that never connected was killed.
        EXPECT_TRUE(WaitFor([] { return StubProcesses().empty(); }, 10s)) << c.mode;
    }
    unsetenv("WINCOMPAT_SERVICE_CONNECT_TIMEOUT_MS");
}

TEST_F(ServicesTest, DispatcherRefusesProgramsTheManagerDidNotStart) {
    ASSERT_NE(CreateStub("WcForged", "serve"), nullptr);
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
    } cases[] = {
        {"started by hand", {}},
        {"forged pairing for a stopped service",
         {{"WINCOMPAT_SERVICE_NAME", "WcForged"}, {"WINCOMPAT_SERVICE_TOKEN", "12345"}}},
        {"pairing for a service that does not exist",
         {{"WINCOMPAT_SERVICE_NAME", "WcNoSuch"}, {"WINCOMPAT_SERVICE_TOKEN", "12345"}}},
    };
    for (const Case& c : cases) {
        ChildOptions options;
        options.argv = {BinPath("service_stub"), "dispatch"};
        options.setEnv = c.environment;
        options.setEnv["WINCOMPAT_ROOT"] = machine_.root();
        ChildResult result = RunChild(options, 30s);
        EXPECT_EQ(result.exitCode, 0) << c.what << result.err;
        EXPECT_EQ(result.out, "result=0 error=1063\nhandler=0 error=1083\n") << c.what;
    }
}

TEST_F(ServicesTest, StopReachesTheHandler) {
    struct Case {
        const char* name;
        const char* handlerOption;
        const char* handlerMark;  // what the handler logs after the control
    } cases[] = {{"WcStopEx", "", "context stub"},
                 {"WcStopPlain", "--plain-handler", "context plain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = LogPath(c.name);
        SC_HANDLE service = CreateStub(
            c.name, std::string("serve --exit-code=42 ") + c.handlerOption + " --log=" + log);
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(Start(service));
        ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
        const pid_t pid = static_cast<pid_t>(Status(service).dwProcessId);
        unsigned long long startTime = 0;
        ASSERT_TRUE(wincompat::ReadProcessStartTime(pid, &startTime));
        SC_HANDLE queryOnly = Open(c.name, SERVICE_QUERY_STATUS);
        ASSERT_NE(queryOnly, nullptr);

        SERVICE_STATUS status = FilledStatus();
        ExpectCalls({
            {"interrogate",
             [&] { return ControlService(service, SERVICE_CONTROL_INTERROGATE, &status); }, true,
             kSentinel},
            {"stop without the right",
             [&] { return ControlService(queryOnly, SERVICE_CONTROL_STOP, &status); }, false,
             ERROR_ACCESS_DENIED},
            {"the shutdown control",
             [&] { return ControlService(service, SERVICE_CONTROL_SHUTDOWN, &status); }, false,
             ERROR_INVALID_PARAMETER},
        });
        status = FilledStatus();
        SetLastError(kSentinel);
        ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING ||
                    status.dwCurrentState == SERVICE_STOPPED)
            << status.dwCurrentState;
        EXPECT_EQ(status.dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
        ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
        EXPECT_EQ(Status(service).dwWin32ExitCode, 42u);
        EXPECT_EQ(Status(service).dwProcessId, 0u);
        EXPECT_TRUE(ProcessEnded(pid, startTime));
        const std::string logged = ReadFile(log);
        const std::string mark = std::string(" ") + c.handlerMark + "\n";
        EXPECT_TRUE(Contains(logged, "control 4" + mark)) << logged;
        EXPECT_TRUE(Contains(logged, "control 1" + mark)) << logged;
        EXPECT_TRUE(Contains(logged, "dispatcher returned\n")) << logged;

        status = FilledStatus();
        SetLastError(kSentinel);
        EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_EQ(status.dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_EQ(status.dwWin32ExitCode, 42u);
    }
}

TEST_F(ServicesTest, HandlerResultAndMisusedServiceCallsReachTheCaller) {
    const std::string log = LogPath("WcMisuse");
    SC_HANDLE service = CreateStub("WcMisuse", "serve --log=" + log);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    SERVICE_STATUS status = FilledStatus();
    SetLastError(kSentinel);
    EXPECT_FALSE(ControlService(service, 200, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    const std::string logged = ReadFile(log);
    for (const char* line : {"misuse SetServiceStatus(null) 0 6\n",
                             "misuse RegisterServiceCtrlHandlerExA(no handler) 0 87\n",
                             "misuse SetServiceStatus(state 9) 0 13\n",
                             "misuse SetServiceStatus(no status) 0 487\n", "control 200"}) {
        EXPECT_TRUE(Contains(logged, line)) << line << "\n" << logged;
    }
    // A misused status changed nothing.
    EXPECT_EQ(Status(service).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServicesTest, PendingServiceDoesNotTakeAStop) {
    SC_HANDLE service = CreateStub("WcPending", "serve --pending");
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Start(service));
    EXPECT_EQ(Status(service).dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
    SERVICE_STATUS status = FilledStatus();
    SetLastError(kSentinel);
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
}

TEST_F(ServicesTest, ServiceKilledFromOutsideIsStoppedWith1067) {
    SC_HANDLE service = CreateStub("WcKilled", "serve");
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    const pid_t pid = static_cast<pid_t>(Status(service).dwProcessId);
    unsigned long long startTime = 0;
    ASSERT_TRUE(wincompat::ReadProcessStartTime(pid, &startTime));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(ProcessEnded(pid, startTime));

    SERVICE_STATUS status = FilledStatus();
    SetLastError(kSentinel);
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));

    // It starts again, in a new process.
    ASSERT_TRUE(Start(service)) << GetLastError();
    EXPECT_NE(Status(service).dwProcessId, static_cast<DWORD>(pid));
}

TEST_F(ServicesTest, AReusedPidIsNotTakenForTheService) {
    SC_HANDLE service = CreateStub("WcReused", "serve");
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    const pid_t pid = static_cast<pid_t>(Status(service).dwProcessId);
    unsigned long long startTime = 0;
    ASSERT_TRUE(wincompat::ReadProcessStartTime(pid, &startTime));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(ProcessEnded(pid, startTime));

    // Another live process now has the record's pid, as after a pid reuse.
    Child other(Command({"sleep", "30"}));
    unsigned long long otherStart = 0;
    ASSERT_TRUE(
        WaitFor([&] { return wincompat::ReadProcessStartTime(other.pid(), &otherStart); }, 5s));
    ASSERT_NE(otherStart, startTime);
    struct Case {
        const char* what;
        unsigned long long recordedStart;
        DWORD state;
    } cases[] = {
        {"pid reused by another process", startTime, SERVICE_STOPPED},
        // The same record naming the other process by its own start time is
        // taken for running: the start time is what tells them apart.
        {"pid and start time of a live process", otherStart, SERVICE_RUNNING},
    };
    for (const Case& c : cases) {
        ExecuteSql("UPDATE svc_services SET state = 4, connected = 1, pid = " +
                   std::to_string(other.pid()) +
                   ", pid_start = " + std::to_string(c.recordedStart) + " WHERE fold = 'wcreused'");
        SERVICE_STATUS status = FilledStatus();
        ASSERT_TRUE(QueryServiceStatus(service, &status)) << c.what;
        EXPECT_EQ(status.dwCurrentState, c.state) << c.what;
        if (c.state == SERVICE_STOPPED) {
            EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED)) << c.what;
        }
    }
    other.kill(SIGKILL);
    other.wait(5s);
}

TEST_F(ServicesTest, DeletedServiceStaysWhileAHandleIsOpen) {
    SC_HANDLE service = CreateStub("WcDelete", "serve");
    ASSERT_NE(service, nullptr);
    SC_HANDLE second = nullptr;
    auto create = [&] {
        SC_HANDLE created = CreateStub("WCDELETE", "serve");
        return created != nullptr;
    };
    ExpectCalls({
        {"delete", [&] { return DeleteService(service); }, true, kSentinel},
        {"delete again", [&] { return DeleteService(service); }, false,
         ERROR_SERVICE_MARKED_FOR_DELETE},
        {"open the marked service", [&] { return (second = Open("wcdelete")) != nullptr; }, true,
         kSentinel},
        {"create the name again", create, false, ERROR_SERVICE_MARKED_FOR_DELETE},
        {"start the marked service", [&] { return StartServiceA(service, 0, nullptr); }, false,
         ERROR_SERVICE_MARKED_FOR_DELETE},
    });
    Close(service);
    EXPECT_FALSE(IsGone("WcDelete")) << "the second handle still holds it";
    Close(second);
    EXPECT_TRUE(IsGone("WcDelete"));
    SetLastError(kSentinel);
    EXPECT_TRUE(create()) << GetLastError();
}

TEST_F(ServicesTest, DeletedServiceStaysWhileItRuns) {
    SC_HANDLE service = CreateStub("WcDeleteRunning", "serve");
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    ASSERT_TRUE(DeleteService(service));
    Close(service);
    SC_HANDLE again = Open("WcDeleteRunning");
    ASSERT_NE(again, nullptr) << "a running service stays";
    EXPECT_EQ(Status(again).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(again, SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(WaitForState(again, SERVICE_STOPPED));
    EXPECT_FALSE(IsGone("WcDeleteRunning")) << "this process still holds a handle";
    Close(again);
    EXPECT_TRUE(IsGone("WcDeleteRunning"));
}

TEST_F(ServicesTest, HandlesOfEndedProcessesDoNotCount) {
    SC_HANDLE service = CreateStub("WcHeld", "serve");
    ASSERT_NE(service, nullptr);
    const std::string marker = machine_.root() + "/held";
    Child holder(Command({BinPath("service_stub"), "hold", "WcHeld", marker}));
    ASSERT_TRUE(WaitFor([&] { return FileExists(marker); }, 10s));
    ASSERT_TRUE(DeleteService(service));
    Close(service);

    auto create = [&] { return CreateStub("WcHeld", "serve") != nullptr; };
    ExpectCalls({{"create while another process holds a handle", create, false,
                  ERROR_SERVICE_MARKED_FOR_DELETE}});
    holder.kill(SIGKILL);
    holder.wait(5s);
    ExpectCalls({{"create once that process has ended", create, true, kSentinel}});
}

long long HandleRowCount() {
    long long count = -1;
    wincompat::RunTransaction(false, [&](sqlite3* db) -> DWORD {
        wincompat::Statement rows(db, "SELECT count(*) FROM svc_handles");
        if (rows.step() == SQLITE_ROW) count = rows.columnInt(0);
        return ERROR_SUCCESS;
    });
    return count;
}

// A process that dies with handles open leaves its rows behind; the next
// open or create clears them, whichever service they named.
TEST_F(ServicesTest, HandleRowsOfEndedProcessesGoAtTheNextOpenOrCreate) {
    ASSERT_NE(CreateStub("WcHeldOften", "serve"), nullptr);
    struct Case {
        const char* what;
        std::function<bool()> call;
        long long rows;  // this process's own handles after the call
    } cases[] = {
        {"create another service", [&] { return CreateStub("WcFresh", "serve") != nullptr; }, 2},
        {"open another service", [&] { return Open("WcFresh") != nullptr; }, 3},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            const std::string marker = machine_.root() + "/held" + c.what + std::to_string(i);
            Child holder(Command({BinPath("service_stub"), "hold", "WcHeldOften", marker}));
            ASSERT_TRUE(WaitFor([&] { return FileExists(marker); }, 10s));
            holder.kill(SIGKILL);
            holder.wait(5s);
        }
        ASSERT_TRUE(c.call()) << c.what;
        EXPECT_EQ(HandleRowCount(), c.rows) << c.what;
    }
}

std::string DriverImage(uint32_t bodySize, const std::string& body) {
    return wincompat::MakeDriverImageHeader(1028, bodySize) + body;
}

TEST_F(ServicesTest, KernelDriverStartChecksItsImage) {
    ASSERT_EQ(wincompat::EnsureMachineTree(), 0u);
    const std::string drivers = machine_.systemDirectory() + "/drivers/";
    std::string wrongVersion = DriverImage(4, "body");
    wrongVersion[8] = 2;
    struct Case {
        const char* what;
        const char* file;
        std::optional<std::string> bytes;  // none: the file is missing
        DWORD error;
    } cases[] = {
        {"driver image", "good.sys", DriverImage(4, "body"), ERROR_SUCCESS},
        {"driver image with a signature after its body", "signed.sys",
         DriverImage(4, "body") + "appended signature", ERROR_SUCCESS},
        {"missing image", "missing.sys", std::nullopt, ERROR_FILE_NOT_FOUND},
        {"program, not a driver", "program.sys", ReadFile(BinPath("service_stub")),
         ERROR_BAD_EXE_FORMAT},
        {"body shorter than its header says", "short.sys", DriverImage(100, "body"),
         ERROR_BAD_EXE_FORMAT},
        {"unknown format version", "version.sys", wrongVersion, ERROR_BAD_EXE_FORMAT},
        {"empty file", "empty.sys", std::string(), ERROR_BAD_EXE_FORMAT},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.bytes) WriteFile(drivers + c.file, *c.bytes);
        const std::string name = "WcDriver" + std::to_string(n++);
        SC_HANDLE driver = Create(name, drivers + c.file, SERVICE_KERNEL_DRIVER);
        ASSERT_NE(driver, nullptr) << c.what;
        SetLastError(kSentinel);
        EXPECT_EQ(StartServiceA(driver, 0, nullptr) != FALSE, c.error == ERROR_SUCCESS) << c.what;
        EXPECT_EQ(GetLastError(), c.error == ERROR_SUCCESS ? kSentinel : c.error) << c.what;
        const SERVICE_STATUS_PROCESS status = Status(driver);
        EXPECT_EQ(status.dwCurrentState,
                  static_cast<DWORD>(c.error ? SERVICE_STOPPED : SERVICE_RUNNING))
            << c.what;
        EXPECT_EQ(status.dwProcessId, 0u) << c.what;
    }
}

TEST_F(ServicesTest, KernelDriverStopsAtOnce) {
    ASSERT_EQ(wincompat::EnsureMachineTree(), 0u);
    const std::string drivers = machine_.systemDirectory() + "/drivers/";
    WriteFile(drivers + "bad.sys", "not a driver");
    WriteFile(drivers + "good.sys", DriverImage(4, "body"));
    SC_HANDLE driver = Create("WcKernel", drivers + "bad.sys", SERVICE_KERNEL_DRIVER);
    ASSERT_NE(driver, nullptr);
    SERVICE_STATUS status = FilledStatus();
    ExpectCalls({
        {"start on a bad image", [&] { return StartServiceA(driver, 0, nullptr); }, false,
         ERROR_BAD_EXE_FORMAT},
        {"point it at a good image",
         [&] {
             return ChangeServiceConfigA(driver, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                         SERVICE_NO_CHANGE, (drivers + "good.sys").c_str(), nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         true, kSentinel},
        {"start", [&] { return StartServiceA(driver, 0, nullptr); }, true, kSentinel},
        {"start again", [&] { return StartServiceA(driver, 0, nullptr); }, false,
         ERROR_SERVICE_ALREADY_RUNNING},
        {"stop", [&] { return ControlService(driver, SERVICE_CONTROL_STOP, &status); }, true,
         kSentinel},
    });
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    status = FilledStatus();
    ExpectCalls(
        {{"stop again", [&] { return ControlService(driver, SERVICE_CONTROL_STOP, &status); },
          false, ERROR_SERVICE_NOT_ACTIVE},
         {"delete the stopped driver", [&] { return DeleteService(driver); }, true, kSentinel}});
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    Close(driver);
    EXPECT_TRUE(IsGone("WcKernel"));
}

TEST_F(ServicesTest, OnlyTheAdministratorGetsMoreThanConnectAndEnumerate) {
    ChildOptions options;
    options.argv = {"setpriv",        "--reuid=65534",         "--regid=65534",
                    "--clear-groups", BinPath("service_stub"), "probe-access"};
    options.setEnv["WINCOMPAT_ROOT"] = machine_.root();
    ChildResult result = RunChild(options, 30s);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "all=0 error=5\nconnect=1\n");
}

TEST_F(ServicesTest, TwoProcessesSeeTheSameRecordsAndStates) {
    SC_HANDLE service = CreateStub("WcShared", "serve");
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    ChildResult seen = RunChild(Command({BinPath("service_stub"), "query", "wcshared"}), 30s);
    EXPECT_EQ(seen.out, "state=4 pid=" + std::to_string(Status(service).dwProcessId) + "\n");

    // Two processes create the same names at once: each name once.
    std::vector<std::string> names = {"WcRace0", "WcRace1", "WcRace2", "WcRace3",
                                      "WcRace4", "WcRace5", "WcRace6", "WcRace7"};
    std::vector<std::string> argv = {BinPath("service_stub"), "create"};
    argv.insert(argv.end(), names.begin(), names.end());
    Child first(Command(argv)), second(Command(argv));
    const std::string out = first.wait(60s).out + second.wait(60s).out;
    for (const std::string& name : names) {
        EXPECT_EQ(CountOf(out, name + " ok\n"), 1u) << out;
        EXPECT_EQ(CountOf(out, name + " error=1073\n"), 1u) << out;
    }
    ENUM_SERVICE_STATUSA entries[16];
    DWORD needed = 0, returned = 0;
    ASSERT_TRUE(EnumServicesStatusA(manager_, SERVICE_WIN32, SERVICE_STATE_ALL, entries,
                                    sizeof entries, &needed, &returned, nullptr));
    ASSERT_EQ(returned, names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entries[i].lpServiceName, names[i]);
    EXPECT_STREQ(entries[names.size()].lpServiceName, "WcShared");
    EXPECT_EQ(entries[names.size()].ServiceStatus.dwCurrentState,
              static_cast<DWORD>(SERVICE_RUNNING));
}

}  // namespace
}  // namespace tgtest
