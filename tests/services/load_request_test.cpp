// TessSvcB's load request, as the kernel driver check sends it: a signed
// copy of TessSvcK.sys in the user's directory becomes the TessSvcK
// kernel-driver service, running from a verified copy in the drivers
// directory; a changed, unsigned or linked image loads nothing, and a load
// request too soon after another is ignored. No reply comes either way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "common/components.h"
#include "datagram_client.h"
#include "service_programs_fixture.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;

class LoadRequestTest : public ServiceProgramsTest {
  protected:
    void SetUp() override {
        ServiceProgramsTest::SetUp();
        portB_ = Install(components::kServiceB);
        ASSERT_NE(portB_, 0);
    }

    // Sends the load request, then a version request: once the version
    // reply is back, the load has been dealt with (one datagram at a
    // time), and no reply to the load came before it.
    void Load(const std::string& path) {
        ASSERT_TRUE(client_.Send(portB_, "L" + path));
        ASSERT_TRUE(client_.Send(portB_, "v"));
        std::optional<Reply> reply = client_.Receive(30s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes, "TessSvcB version 1030") << "the load request has no reply";
        EXPECT_TRUE(client_.NothingQueued());
    }

    // A new TessSvcB process, with a gate that has seen no request yet.
    void RestartServiceB() {
        SC_HANDLE service = Open(components::kServiceB);
        SERVICE_STATUS status;
        ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
        ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
        ASSERT_TRUE(Start(service)) << GetLastError();
        portB_ = WaitForPort(components::kServiceKeyB);
        ASSERT_NE(portB_, 0);
    }

    std::string DriverFile() const { return machine_.systemDirectory() + "/drivers/TessSvcK.sys"; }

    QUERY_SERVICE_CONFIGA* Config(SC_HANDLE service) {
        DWORD needed = 0;
        config_.resize(8192);
        EXPECT_TRUE(QueryServiceConfigA(service,
                                        reinterpret_cast<QUERY_SERVICE_CONFIGA*>(config_.data()),
                                        static_cast<DWORD>(config_.size()), &needed));
        return reinterpret_cast<QUERY_SERVICE_CONFIGA*>(config_.data());
    }

    USHORT portB_ = 0;
    DatagramClient client_;
    std::vector<BYTE> config_;
};

TEST_F(LoadRequestTest, SignedDriverRunsAsTessSvcK) {
    const std::string copy = WriteUserImage("TessSvcK.sys", ImageVariant::kSigned, "TessSvcK.sys");
    Load(copy);
    EXPECT_EQ(State(components::kServiceK), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(ReadFile(DriverFile()), ReadFile(copy));
    SC_HANDLE driver = Open(components::kServiceK);
    ASSERT_NE(driver, nullptr);
    QUERY_SERVICE_CONFIGA* config = Config(driver);
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(std::string(config->lpBinaryPathName), "\"" + DriverFile() + "\"");
    EXPECT_TRUE(Contains(Log(components::kServiceB),
                         "TessSvcK loaded from a verified copy of \"" + copy + "\""));
    struct stat st;
    ASSERT_EQ(stat(DriverFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "a driver image is no program";

    // Loaded again while it runs: stopped, replaced and started again.
    RestartServiceB();
    Load(copy);
    EXPECT_EQ(State(components::kServiceK), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(CountOf(Log(components::kServiceB), "TessSvcK loaded"), 2u);
}

// The driver check deletes TessSvcK before it asks for the load; a record
// left over from an earlier load (stopped) is pointed at the new copy.
TEST_F(LoadRequestTest, StoppedDriverRecordIsReused) {
    const std::string copy = WriteUserImage("TessSvcK.sys", ImageVariant::kSigned, "TessSvcK.sys");
    Load(copy);
    SC_HANDLE driver = Open(components::kServiceK);
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(driver, SERVICE_CONTROL_STOP, &status));
    ASSERT_EQ(State(components::kServiceK), static_cast<DWORD>(SERVICE_STOPPED));
    RestartServiceB();
    Load(copy);
    EXPECT_EQ(State(components::kServiceK), static_cast<DWORD>(SERVICE_RUNNING));
}

// A flood of load requests costs one stop, copy and start of the driver:
// one within 3 s of the last request (or 10 s of the last load) is ignored.
TEST_F(LoadRequestTest, RequestsTooSoonAreIgnored) {
    const std::string copy = WriteUserImage("TessSvcK.sys", ImageVariant::kSigned, "TessSvcK.sys");
    for (int request = 0; request < 5; ++request) Load(copy);
    const std::string log = Log(components::kServiceB);
    EXPECT_EQ(CountOf(log, "TessSvcK loaded"), 1u) << log;
    EXPECT_EQ(CountOf(log, "ignored: the previous one came"), 4u) << log;
    EXPECT_EQ(State(components::kServiceK), static_cast<DWORD>(SERVICE_RUNNING));
}

struct RefusedLoadCase {
    const char* name;
    ImageVariant variant;
    bool throughLink;
};

void PrintTo(const RefusedLoadCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedLoad : public LoadRequestTest,
                    public ::testing::WithParamInterface<RefusedLoadCase> {};

TEST_P(RefusedLoad, LoadsNothing) {
    const RefusedLoadCase& c = GetParam();
    std::string path = WriteUserImage("TessSvcK.sys", c.variant, "TessSvcK.sys");
    if (c.throughLink) {
        const std::string link = UserFile("link.sys");
        ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
        path = link;
    }
    Load(path);
    EXPECT_EQ(State(components::kServiceK), 0u) << "no TessSvcK service was made";
    EXPECT_FALSE(FileExists(DriverFile()));
    const std::string log = Log(components::kServiceB);
    EXPECT_TRUE(Contains(
        log, "TessSvcK not loaded from \"" + path + "\": not a file signed by the publisher"))
        << log;
}

const RefusedLoadCase kRefusedLoadCases[] = {
    {"Tampered", ImageVariant::kTampered, false},
    {"Unsigned", ImageVariant::kUnsigned, false},
    {"SymbolicLink", ImageVariant::kSigned, true},
};
INSTANTIATE_TEST_SUITE_P(Services, RefusedLoad, ::testing::ValuesIn(kRefusedLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tgtest
