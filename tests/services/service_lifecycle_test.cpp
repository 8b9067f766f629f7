// TessSvcA and TessSvcB as real services under the service manager: the
// registry values and log lines of a start, the version reply, a new
// instance on each start of TessSvcB, and "Port" back to 0 on a stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "common/components.h"
#include "datagram_client.h"
#include "service_programs_fixture.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;

TEST_F(ServiceProgramsTest, ServiceAWritesPortZeroVersionThenItsPort) {
    const USHORT port = Install(components::kServiceA);
    ASSERT_NE(port, 0);
    // Values keep their creation order: "Port" was written (as 0) before
    // "Version".
    EXPECT_EQ(ValueNames(components::kServiceKeyA),
              (std::vector<std::string>{components::kPortValue, components::kVersionValue}));
    EXPECT_EQ(Value(components::kServiceKeyA, components::kVersionValue), 1030u);
    const std::string log = Log(components::kServiceA);
    EXPECT_TRUE(Contains(log, "TessSvcA version 1030 starting")) << log;
    EXPECT_TRUE(Contains(log, "listening on 127.0.0.1 port " + std::to_string(port))) << log;
    EXPECT_TRUE(WaitFor([&] { return State(components::kServiceA) == SERVICE_RUNNING; }, 10s));
}

TEST_F(ServiceProgramsTest, ServiceBWritesItsPortAndAnInstance) {
    const USHORT port = Install(components::kServiceB);
    ASSERT_NE(port, 0);
    EXPECT_EQ(Value(components::kServiceKeyB, components::kInstanceValue), 1u);
    EXPECT_TRUE(WaitForLog(components::kServiceB,
                           "instance 1 listening on 127.0.0.1 port " + std::to_string(port)))
        << Log(components::kServiceB);
}

// The log is appended to, not rewritten, and its directory is made when
// the setup program has not made it yet.
TEST_F(ServiceProgramsTest, LogIsAppendedAcrossStarts) {
    ASSERT_NE(Install(components::kServiceB), 0);
    SC_HANDLE service = Open(components::kServiceB);
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
    ASSERT_TRUE(Start(service));
    EXPECT_TRUE(WaitForLog(components::kServiceB, "TessSvcB version 1030 starting", 2));
    EXPECT_EQ(CountOf(Log(components::kServiceB), "TessSvcB stopped"), 1u);
}

struct VersionCase {
    const char* service;
    const char* reply;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.service;
}

class VersionRequest : public ServiceProgramsTest,
                       public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRequest, IsAnsweredWithTheVersionText) {
    const USHORT port = Install(GetParam().service);
    ASSERT_NE(port, 0);
    DatagramClient client;
    ASSERT_TRUE(client.Send(port, "v"));
    std::optional<Reply> reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, GetParam().reply);
    EXPECT_EQ(reply->senderAddress, "127.0.0.1");
    EXPECT_EQ(reply->senderPort, port);
    EXPECT_TRUE(WaitForLog(GetParam().service, "version request from 127.0.0.1:"));
}

INSTANTIATE_TEST_SUITE_P(Services, VersionRequest,
                         ::testing::Values(VersionCase{"TessSvcA", "TessSvcA version 1030"},
                                           VersionCase{"TessSvcB", "TessSvcB version 1030"}),
                         [](const auto& info) { return std::string(info.param.service); });

// The log names the files that users asked for: it is the administrator's
// alone.
class LogFile : public ServiceProgramsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LogFile, IsReadableByTheAdministratorOnly) {
    ASSERT_NE(Install(GetParam()), 0);
    const std::string path = std::string(GetParam()) == components::kServiceA
                                 ? components::ServiceLogPathA()
                                 : components::ServiceLogPathB();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Services, LogFile, ::testing::Values("TessSvcA", "TessSvcB"),
                         [](const auto& info) { return std::string(info.param); });

class StopRequest : public ServiceProgramsTest,
                    public ::testing::WithParamInterface<const char*> {};

TEST_P(StopRequest, SetsThePortToZero) {
    const char* name = GetParam();
    const char* key = std::string(name) == components::kServiceA ? components::kServiceKeyA
                                                                 : components::kServiceKeyB;
    ASSERT_NE(Install(name), 0);
    SC_HANDLE service = Open(name);
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
    EXPECT_EQ(Value(key, components::kPortValue), 0u);
    EXPECT_EQ(Status(service).dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
    EXPECT_TRUE(Contains(Log(name), std::string(name) + " stopped"));
}

INSTANTIATE_TEST_SUITE_P(Services, StopRequest, ::testing::Values("TessSvcA", "TessSvcB"),
                         [](const auto& info) { return std::string(info.param); });

// Each start writes an instance other than the one before, and a new port.
TEST_F(ServiceProgramsTest, ServiceBWritesANewInstanceOnEachStart) {
    ASSERT_NE(Install(components::kServiceB), 0);
    SC_HANDLE service = Open(components::kServiceB);
    std::vector<DWORD> instances;
    for (int start = 0; start < 3; ++start) {
        if (start > 0) {
            // The instance is written while the service still starts; a stop
            // sent before it runs would be refused (1061), as on Windows.
            ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
            SERVICE_STATUS status;
            ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
            ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
            ASSERT_TRUE(Start(service)) << GetLastError();
            ASSERT_NE(WaitForPort(components::kServiceKeyB), 0);
        }
        // The instance is written after the port: wait for it to change.
        ASSERT_TRUE(WaitFor(
            [&] {
                auto instance = Value(components::kServiceKeyB, components::kInstanceValue);
                return instance && (instances.empty() || *instance != instances.back());
            },
            10s));
        instances.push_back(*Value(components::kServiceKeyB, components::kInstanceValue));
    }
    EXPECT_EQ(instances, (std::vector<DWORD>{1, 2, 3}));
}

// Run from the command line, a service program says that it is one.
TEST_F(ServiceProgramsTest, ProgramNotStartedByTheManagerEnds) {
    for (const char* program : {"TessSvcA.exe", "TessSvcB.exe"}) {
        ChildOptions options;
        options.argv = {BinPath(program)};
        options.setEnv["WINCOMPAT_ROOT"] = machine_.root();
        ChildResult result = RunChild(options, 30s);
        EXPECT_EQ(result.exitCode, 1) << program;
        EXPECT_TRUE(Contains(result.err, "error 1063")) << result.err;
    }
}

}  // namespace
}  // namespace tgtest
