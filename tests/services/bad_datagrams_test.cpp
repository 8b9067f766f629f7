// Datagrams that the services must drop: empty, unknown, malformed,
// oversized, meant for the other service, or sent from another address
// than 127.0.0.1. Each is logged and gets no reply, nothing is started, and
// the service keeps running and answering. A flood of them is summed up
// rather than logged line by line.
#include <gtest/gtest.h>

#include "common/components.h"
#include "datagram_client.h"
#include "service_programs_fixture.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;

struct BadDatagram {
    std::string bytes;
    const char* reason;
};

std::vector<BadDatagram> BadDatagramsFor(const std::string& service) {
    std::vector<BadDatagram> bad = {
        {"", "empty"},
        {"x", "unknown request"},
        {std::string("\xff\x00\x01", 3), "unknown request"},
        {"vv", "bytes after the version request"},
        {"l", "no path"},
        {"lrelative/TessSvcB.exe", "not a full path"},
        {std::string("l/tmp/a\0b", 9), "zero byte in the path"},
        {"l/" + std::string(1100, 'p'), "path longer than 1023 bytes"},
        {std::string(3000, 'v'), "longer than 2048 bytes"},
        {"L", "no path"},
    };
    if (service == components::kServiceA) {
        bad.push_back({"L/tmp/TessSvcK.sys", "a load request is for TessSvcB"});
    } else {
        bad.push_back({"l/tmp/TessSvcB.exe", "a start request is for TessSvcA"});
    }
    return bad;
}

class BadDatagrams : public ServiceProgramsTest, public ::testing::WithParamInterface<const char*> {
  protected:
    const char* Key() const {
        return std::string(GetParam()) == components::kServiceA ? components::kServiceKeyA
                                                                : components::kServiceKeyB;
    }
    std::string VersionText() const { return std::string(GetParam()) + " version 1030"; }
};

TEST_P(BadDatagrams, AreLoggedAndDropped) {
    const USHORT port = Install(GetParam());
    ASSERT_NE(port, 0);
    DatagramClient client;
    const std::vector<BadDatagram> bad = BadDatagramsFor(GetParam());
    for (const BadDatagram& datagram : bad) ASSERT_TRUE(client.Send(port, datagram.bytes));
    // The reply to a version request sent last is the first datagram back:
    // none of the others got one.
    ASSERT_TRUE(client.Send(port, "v"));
    std::optional<Reply> reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, VersionText());
    EXPECT_TRUE(client.NothingQueued());

    const std::string log = Log(GetParam());
    EXPECT_EQ(CountOf(log, "dropped "), bad.size()) << log;
    for (const BadDatagram& datagram : bad) {
        EXPECT_TRUE(Contains(log, datagram.reason)) << datagram.reason;
    }
    EXPECT_EQ(CountOf(log, "\n"), CountOf(log, "  ")) << "one line per entry: " << log;
    EXPECT_EQ(State(GetParam()), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(State(components::kServiceK), 0u);
}

// From 127.0.0.2 (loopback too, but not 127.0.0.1) nothing is taken, not
// even a version request; the same requests from 127.0.0.1 still work.
TEST_P(BadDatagrams, OtherSendersAreIgnored) {
    const USHORT port = Install(GetParam());
    ASSERT_NE(port, 0);
    const std::string signedCopy =
        WriteUserImage("TessSvcB.exe", ImageVariant::kSigned, "TessSvcB.exe");
    DatagramClient foreign("127.0.0.2");
    DatagramClient local;
    ASSERT_TRUE(foreign.Send(port, "v"));
    ASSERT_TRUE(foreign.Send(port, "l" + signedCopy));
    ASSERT_TRUE(local.Send(port, "v"));
    std::optional<Reply> reply = local.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, VersionText());
    EXPECT_TRUE(foreign.NothingQueued()) << "the foreign sender got a reply";
    const std::string log = Log(GetParam());
    EXPECT_EQ(CountOf(log, "from 127.0.0.2:"), 2u) << log;
    EXPECT_EQ(CountOf(log, ": not from 127.0.0.1"), 2u) << log;
    if (std::string(GetParam()) == components::kServiceA) {
        EXPECT_EQ(State(components::kServiceB), 0u) << "a foreign start request started TessSvcB";
    }
}

// A thousand drops cost a few lines: the first ones each have their own,
// the rest are counted in a summary, written at the latest when the
// service stops.
TEST_P(BadDatagrams, FloodIsSummedUp) {
    const USHORT port = Install(GetParam());
    ASSERT_NE(port, 0);
    DatagramClient client;
    // In rounds that the socket's queue can hold; each ends with an answer.
    for (int round = 0; round < 10; ++round) {
        for (int datagram = 0; datagram < 100; ++datagram) ASSERT_TRUE(client.Send(port, "x"));
        ASSERT_TRUE(client.Send(port, "v"));
        ASSERT_TRUE(client.Receive()) << "round " << round;
    }
    SC_HANDLE service = Open(GetParam());
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
    const std::string log = Log(GetParam());
    EXPECT_LT(CountOf(log, "\n"), 50u) << log;
    EXPECT_TRUE(Contains(log, "not logged one by one")) << log;
}

INSTANTIATE_TEST_SUITE_P(Services, BadDatagrams, ::testing::Values("TessSvcA", "TessSvcB"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tgtest
