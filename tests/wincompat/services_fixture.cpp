// The service manager tests' fixture.
#include "services_fixture.h"

#include <signal.h>

#include <algorithm>
#include <chrono>

namespace tgtest {

using namespace std::chrono_literals;

// Gives a service test its own manager handle and cleans up what the test leaves behind. Create
// and Open collect the handles they obtain, and Start records the process behind a service
// together with its start time. TearDown then works through both lists in order: it closes the
// handles, runs the shutdown tool on the scratch machine, and kills any recorded process that is
// still alive.
void ServicesTest::SetUp() {
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr) << GetLastError();
}

void ServicesTest::TearDown() {
    // The test's own handles go first, so none of them is still open when the shutdown runs.
    for (SC_HANDLE handle : handles_) CloseServiceHandle(handle);
    CloseServiceHandle(manager_);
    ChildResult shutdown = RunTool({"shutdown"});
    EXPECT_EQ(shutdown.exitCode, 0) << shutdown.out << shutdown.err;
    // Anything that survived the shutdown is killed by pid, never by name.
    for (const wincompat::ProcessIdentity& process : started_) {
        // The identity includes the start time, so a pid that was reused by an unrelated process
        // does not get killed.
        if (wincompat::ProcessIsAlive(process)) {
            ADD_FAILURE() << "service process " << process.pid << " outlived the shutdown";
            kill(process.pid, SIGKILL);
        }
    }
}

std::string ServicesTest::StubCommand(const std::string& args) {
    // Quotes keep a program path with spaces in one piece; the arguments are passed on unquoted.
    return "\"" + BinPath("service_stub") + "\" " + args;
}

std::string ServicesTest::LogPath(const std::string& name) const {
    return machine_.root() + "/" + name + ".log";
}

SC_HANDLE ServicesTest::Create(const std::string& name, const std::string& commandLine, DWORD type,
                               DWORD startType) {
    SC_HANDLE service = CreateServiceA(manager_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                       type, startType, SERVICE_ERROR_NORMAL, commandLine.c_str(),
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    // A failed creation returns null and leaves nothing to close at teardown.
    if (service) handles_.push_back(service);
    return service;
}

SC_HANDLE ServicesTest::CreateStub(const std::string& name, const std::string& stubArgs,
                                   DWORD startType) {
    return Create(name, StubCommand(stubArgs), SERVICE_WIN32_OWN_PROCESS, startType);
}

SC_HANDLE ServicesTest::Open(const std::string& name, DWORD access) {
    SC_HANDLE service = OpenServiceA(manager_, name.c_str(), access);
    if (service) handles_.push_back(service);
    return service;
}

void ServicesTest::Close(SC_HANDLE handle) {
    // Taken off the list first, so teardown does not close the same handle again.
    handles_.erase(std::remove(handles_.begin(), handles_.end(), handle), handles_.end());
    CloseServiceHandle(handle);
}

bool ServicesTest::Start(SC_HANDLE service) {
    BOOL started = StartServiceA(service, 0, nullptr);
    // Saved because the status and start-time lookups below may overwrite it; it is put back
    // before returning, so a test can check the error of the start itself.
    const DWORD error = GetLastError();
    // Looked up even if the start failed, as a process may exist all the same. A pid of 0 means
    // there is none.
    SERVICE_STATUS_PROCESS status = Status(service);
    wincompat::ProcessIdentity process{static_cast<pid_t>(status.dwProcessId), 0};
    if (process.pid > 0 && wincompat::ReadProcessStartTime(process.pid, &process.startTime)) {
        started_.push_back(process);
    }
    SetLastError(error);
    return started != FALSE;
}

SERVICE_STATUS_PROCESS ServicesTest::Status(SC_HANDLE service) {
    // If the query fails the state stays 0, which is not a Windows service state, so WaitForState
    // does not match by accident.
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                         sizeof status, &needed);
    return status;
}

bool ServicesTest::WaitForState(SC_HANDLE service, DWORD state) {
    // Gives up after 10 seconds and returns false.
    return WaitFor([&] { return Status(service).dwCurrentState == state; }, 10s);
}

bool ServicesTest::IsGone(const std::string& name) {
    SC_HANDLE service = OpenServiceA(manager_, name.c_str(), SERVICE_QUERY_STATUS);
    // Read before CloseServiceHandle can change it.
    const DWORD error = GetLastError();
    CloseServiceHandle(service);
    // Any other failure, such as denied access, does not count as gone.
    return !service && error == ERROR_SERVICE_DOES_NOT_EXIST;
}

ChildResult ServicesTest::RunTool(const std::vector<std::string>& args) {
    ChildOptions options;
    options.argv = {BinPath("wincompat")};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    // Points the tool at this test's scratch machine and not at whatever root the environment
    // names.
    options.setEnv["WINCOMPAT_ROOT"] = machine_.root();
    return RunChild(options, 60s);
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace tgtest
