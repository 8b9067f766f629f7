// The fixture of the service manager tests: a scratch machine, the manager
// opened with all rights, services made from service_stub, and a teardown
// that stops what the test started (wincompat shutdown, then a kill by pid
// and start time of any service process that is left).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "proc_info.h"
#include "scratch_machine.h"
#include "wincompat/windows.h"

namespace tgtest {

inline constexpr DWORD kSentinel = 0xdeadbeef;

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The command line of service_stub with `args`.
    static std::string StubCommand(const std::string& args);
    // A log file in the machine root for a stub started with --log.
    std::string LogPath(const std::string& name) const;

    // Creates a service; the handle is closed at teardown unless the test
    // closes it (then it calls Forget).
    SC_HANDLE Create(const std::string& name, const std::string& commandLine,
                     DWORD type = SERVICE_WIN32_OWN_PROCESS,
                     DWORD startType = SERVICE_DEMAND_START);
    SC_HANDLE CreateStub(const std::string& name, const std::string& stubArgs,
                         DWORD startType = SERVICE_DEMAND_START);
    SC_HANDLE Open(const std::string& name, DWORD access = SERVICE_ALL_ACCESS);
    // Closes a handle that the fixture would otherwise close.
    void Close(SC_HANDLE handle);

    // Starts the service and remembers its process for the teardown.
    bool Start(SC_HANDLE service);
    SERVICE_STATUS_PROCESS Status(SC_HANDLE service);
    // Polls until the service reports `state`.
    bool WaitForState(SC_HANDLE service, DWORD state);
    // Whether the service's record is gone (OpenServiceA gives 1060).
    bool IsGone(const std::string& name);
    // Runs the wincompat tool on this machine.
    ChildResult RunTool(const std::vector<std::string>& args);

    ScratchMachine machine_;
    SC_HANDLE manager_ = nullptr;

  private:
    std::vector<SC_HANDLE> handles_;
    std::vector<wincompat::ProcessIdentity> started_;
};

// Whether `needle` occurs in `haystack`, for readable expectations.
bool Contains(const std::string& haystack, const std::string& needle);

}  // namespace tgtest
