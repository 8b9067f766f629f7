// The datagram stages against a peer that stands in for TessSvcA where the
// real service cannot be made to misbehave: every start reply with its
// lines, flags, log dumps and verdict; a datagram from a foreign sender (never
// received once the request is sent) or an empty one before the reply (the
// wait goes on); a port that no other socket can share; a datagram longer than
// 1500 bytes (the receive error box, the wait ends); and a service that
// never answers (TIMEOUT, with the GUI alive during the whole wait).
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "common/components.h"
#include "common/log.h"
#include "datagram_peer.h"
#include "servicetest/datagram.h"
#include "servicetest/stages.h"
#include "servicetest_fixture.h"
#include "site_settings.h"
#include "wx_testing.h"

namespace tgtest {
namespace {

using Clock = std::chrono::steady_clock;

const char kTestCopy[] = "/home/player/TessSvcB.exe";
const char kVersionA[] = "TessSvcA version 1030";
const char kLogA[] = "TessSvcA version 1030 starting\nTessSvcB not started: no such file (l0)\n";

const std::string kFailedVerdict =
    std::string(
        "  WARNING:  One or more tests failed.  Please copy the output from the test and "
        "open a trouble ticket at:\n  \"") +
    troubleTicketUrl + "\".";
const std::string kWarningVerdict =
    std::string(
        "  WARNING:  Some of tests failed, however you may still be able to play without "
        "issue.  If you do have problems playing on a Tessaguard enabled server, please "
        "copy the output from the test and open a trouble ticket at:\n  \"") +
    troubleTicketUrl + "\".";
const std::string kSuccessVerdict = "  Tests completed successfully without error.";

class DatagramStageTest : public ServiceTestsTest {
  protected:
    void OpenSocket(USHORT portA) {
        Run().portA = portA;
        Run().testCopyPath = kTestCopy;
        const int socketsBefore = UdpSocketsOfThisProcess();
        ASSERT_EQ(OpenClientSocket(Run()), StageResult::kContinue);
        EXPECT_EQ(UdpSocketsOfThisProcess(), socketsBefore + 1) << "the run's socket is counted";
        text->Clear();
    }
    // The port of the run's socket.
    USHORT RunPort() {
        sockaddr_in name{};
        int length = sizeof name;
        EXPECT_EQ(getsockname(Run().socket.Get(), reinterpret_cast<sockaddr*>(&name), &length), 0);
        return ntohs(name.sin_port);
    }
    // "Received %d bytes from 127.0.0.1:<port>\n  Response = # (ms) ".
    static std::string Received(size_t bytes, USHORT port) {
        return "Received " + std::to_string(bytes) +
               " bytes from 127.0.0.1:" + std::to_string(port) + "\n  Response = # (ms) ";
    }
};

// --- The start reply ---

struct StartReplyCase {
    const char* name;
    std::string reply;
    bool failedBefore;     // an earlier stage set testFailed
    std::string lines;     // after the "Received ... (ms) " line's start
    bool failed, warning;  // the flags afterwards
    bool dumpedAtReply;    // the TessSvcA log shown right after the reply
};

void PrintTo(const StartReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class StartReplyTest : public DatagramStageTest,
                       public testing::WithParamInterface<StartReplyCase> {};

TEST_P(StartReplyTest, ReportsTheReplyWithItsFlagsDumpAndVerdict) {
    const StartReplyCase& c = GetParam();
    const std::string reply = c.reply;
    DatagramPeer peer([&](const std::string&) { return std::vector<PeerDatagram>{{reply}}; });
    WriteServiceLog("TessSvcA.log", kLogA);
    OpenSocket(peer.port());
    Run().testFailed = c.failedBefore;

    EXPECT_NO_DIALOG(RequestStartOfServiceB(Run()));

    EXPECT_EQ(peer.Requests(), std::vector<std::string>{std::string("l") + kTestCopy});
    const std::string dump = std::string("  TessSvcA.log:  ") + kLogA + "\n";
    const std::string expected =
        L("Sending start packet to TessSvcA") + "SENT\n" + L("Waiting for packet from TessSvcA") +
        "OK\n" + Received(c.reply.size(), peer.port()) + c.lines + (c.dumpedAtReply ? dump : "");
    EXPECT_EQ(Normalized(Report()), expected);
    EXPECT_EQ(Run().testFailed, c.failed);
    EXPECT_EQ(Run().testWarning, c.warning);

    // The end of the run: a failed run shows both logs again (TessSvcB's
    // is missing), and the verdict follows the flags.
    text->Clear();
    const std::string verdict =
        c.failed ? kFailedVerdict : (c.warning ? kWarningVerdict : kSuccessVerdict);
    wxTEST_DIALOG(FinishRun(), ExpectBox(verdict));
    const std::string end = "\n----------------------------------\n  Tests finished.\n";
    EXPECT_EQ(Report(), (c.failed ? dump + "  TessSvcB.log:  [EMPTY]\n" : "") + end);
    EXPECT_EQ(host.buttonsEnabled, 1);
}

const std::string kStarted = "TessSvcB started.\n  Load SUCCESSFUL.\n";
const std::string kNotStarted = "TessSvcB DID NOT start.\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, StartReplyTest,
    testing::Values(
        StartReplyCase{"Started", "l1", false, kStarted, false, false, false},
        StartReplyCase{"StartedWithMoreBytes", "l1 and more", false, kStarted, false, false, false},
        StartReplyCase{"StartedAfterAFailure", "l1", true, kStarted, true, false, true},
        StartReplyCase{"NotStarted", "l0", false, kNotStarted + "  Load FAILED.\n", true, false,
                       true},
        StartReplyCase{"IgnoredRequest", "l2", false, kNotStarted + "  Load IGNORED. (3 seconds)\n",
                       false, false, false},
        StartReplyCase{"IgnoredStart", "l3", false, kNotStarted + "  Load IGNORED. (10 seconds)\n",
                       false, false, false},
        StartReplyCase{"Unknown", "zz", false,
                       "Response unknown (zz).\n  ERROR: Unknown packet returned.\n", false, true,
                       true},
        StartReplyCase{"LateVersionReply", kVersionA, false,
                       std::string("Response unknown (") + kVersionA +
                           ").\n  ERROR: Unknown packet returned.\n",
                       false, true, true}),
    [](const testing::TestParamInfo<StartReplyCase>& info) { return info.param.name; });

TEST(StartReplyCodes, AreReadFromTheFirstTwoBytes) {
    struct {
        std::string reply;
        StartReply meaning;
    } cases[] = {
        {"l1", StartReply::kStarted},      {"l1xyz", StartReply::kStarted},
        {"l0", StartReply::kNotStarted},   {"l2", StartReply::kIgnoredRequest},
        {"l3", StartReply::kIgnoredStart}, {"l4", StartReply::kUnknown},
        {"l", StartReply::kUnknown},       {"L1", StartReply::kUnknown},
        {"", StartReply::kUnknown},        {std::string("l\0", 2), StartReply::kUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyStartReply(c.reply), c.meaning) << '"' << c.reply << '"';
    }
}

// --- What comes before the reply ---

// The run's socket is connected to the service that it asks: a foreign
// datagram that comes after the request is never received; one that was
// queued before it (a late one) is reported and passed over.
struct ForeignCase {
    const char* name;
    ForeignSender sender;
    PeerDatagram first;     // sent before the version reply
    bool beforeTheRequest;  // `first` sent (from the foreign socket) before the request
    bool reported;          // the UNKNOWN-bytes line
};

void PrintTo(const ForeignCase& c, std::ostream* out) {
    *out << c.name;
}

class BeforeTheReplyTest : public DatagramStageTest,
                           public testing::WithParamInterface<ForeignCase> {};

TEST_P(BeforeTheReplyTest, TheWaitGoesOnToTheReply) {
    const ForeignCase& c = GetParam();
    DatagramPeer peer(
        [&](const std::string&) {
            std::vector<PeerDatagram> replies;
            if (!c.beforeTheRequest) replies.push_back(c.first);
            replies.push_back({kVersionA});
            return replies;
        },
        c.sender);
    OpenSocket(peer.port());
    if (c.beforeTheRequest) peer.SendForeignTo(RunPort(), c.first.bytes);

    const Clock::time_point start = Clock::now();
    StageResult result = StageResult::kAbandon;
    EXPECT_NO_DIALOG(result = ExchangeVersionWithServiceA(Run()));
    EXPECT_EQ(result, StageResult::kContinue);
    // A datagram that was received took a poll of its own: three seconds at
    // least before the reply's poll.
    if (c.reported || c.first.bytes.empty()) {
        EXPECT_GE(Clock::now() - start, std::chrono::seconds(3));
    }

    const std::string unknown = c.reported ? "ERROR:  Received 3 UNKNOWN bytes from " +
                                                 std::string(peer.foreignAddress()) + ":" +
                                                 std::to_string(peer.foreignPort()) +
                                                 "\n  Response = # (ms) Response unknown (xyz).\n"
                                           : "";
    EXPECT_EQ(Normalized(Report()), L("Sending version packet to TessSvcA") + "SENT\n" +
                                        L("Receiving version from TessSvcA") + unknown + "OK\n" +
                                        Received(21, peer.port()) + "Version = " + kVersionA +
                                        "\n");
    EXPECT_FALSE(Run().testFailed);
    EXPECT_FALSE(Run().testWarning);
    wxTEST_DIALOG(FinishRun(), ExpectBox(kSuccessVerdict));
}

INSTANTIATE_TEST_SUITE_P(
    Senders, BeforeTheReplyTest,
    testing::Values(
        ForeignCase{"ForeignPort", ForeignSender::kOtherPort, {"xyz", true}, false, false},
        ForeignCase{"ForeignAddress", ForeignSender::kOtherAddress, {"xyz", true}, false, false},
        ForeignCase{"ForeignPortFirst", ForeignSender::kOtherPort, {"xyz", true}, true, true},
        ForeignCase{"ForeignAddressFirst", ForeignSender::kOtherAddress, {"xyz", true}, true, true},
        ForeignCase{"EmptyDatagram", ForeignSender::kOtherPort, {"", false}, false, false}),
    [](const testing::TestParamInfo<ForeignCase>& info) { return info.param.name; });

// The run's port is its own: a socket that asks for address reuse cannot
// share it, and so can neither send requests from it nor take its replies.
TEST_F(DatagramStageTest, NoOtherSocketSharesTheRunsPort) {
    DatagramPeer peer([](const std::string&) { return std::vector<PeerDatagram>{{kVersionA}}; });
    OpenSocket(peer.port());
    SOCKET other = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(other, INVALID_SOCKET);
    const BOOL reuse = TRUE;
    ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
                         sizeof reuse),
              0);
    sockaddr_in shared{};
    shared.sin_family = AF_INET;
    shared.sin_port = htons(RunPort());
    shared.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&shared), sizeof shared), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    closesocket(other);
}

TEST_F(DatagramStageTest, DatagramLongerThan1500BytesEndsTheWaitWithTheReceiveErrorBox) {
    DatagramPeer peer([](const std::string&) {
        return std::vector<PeerDatagram>{{std::string(2000, 'x')}, {kVersionA}};
    });
    OpenSocket(peer.port());

    const Clock::time_point start = Clock::now();
    StageResult result = StageResult::kAbandon;
    wxTEST_DIALOG(result = ExchangeVersionWithServiceA(Run()),
                  ExpectBox(SystemErrorBoxText("Receive on client socket failed", WSAEMSGSIZE)));
    EXPECT_EQ(result, StageResult::kContinue);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "no poll after the error";

    // No word, and the stage that ended without one counts as failed; the
    // reply that followed is left queued.
    EXPECT_EQ(Report(), L("Sending version packet to TessSvcA") + "SENT\n" +
                            L("Receiving version from TessSvcA"));
    EXPECT_TRUE(Run().testFailed);
    EXPECT_FALSE(Run().testWarning);
    text->Clear();
    wxTEST_DIALOG(FinishRun(), ExpectBox(kFailedVerdict));
}

// Too long, but from another sender than the service (another user's
// socket, queued before the request): a datagram like any other foreign
// one, shown escaped and cut, and the wait goes on to the service's reply.
TEST_F(DatagramStageTest, DatagramLongerThan1500BytesFromAnotherSenderIsPassedOver) {
    DatagramPeer peer([](const std::string&) { return std::vector<PeerDatagram>{{kVersionA}}; });
    OpenSocket(peer.port());
    peer.SendForeignTo(RunPort(), "\x1b" + std::string(1999, 'x'));

    StageResult result = StageResult::kAbandon;
    EXPECT_NO_DIALOG(result = ExchangeVersionWithServiceA(Run()));
    EXPECT_EQ(result, StageResult::kContinue);
    const std::string unknown =
        "ERROR:  Received 1500 UNKNOWN bytes from " + std::string(peer.foreignAddress()) + ":" +
        std::to_string(peer.foreignPort()) + "\n  Response = # (ms) Response unknown (\\x1B" +
        std::string(299, 'x') + "...).\n";
    EXPECT_EQ(Normalized(Report()), L("Sending version packet to TessSvcA") + "SENT\n" +
                                        L("Receiving version from TessSvcA") + unknown + "OK\n" +
                                        Received(21, peer.port()) + "Version = " + kVersionA +
                                        "\n");
    EXPECT_FALSE(Run().testFailed);
}

TEST_F(DatagramStageTest, NoDisplayShowsNoReceiveErrorBox) {
    DatagramPeer peer(
        [](const std::string&) { return std::vector<PeerDatagram>{{std::string(1501, 'x')}}; });
    options.noDisplay = true;
    OpenSocket(peer.port());

    EXPECT_NO_DIALOG(ExchangeVersionWithServiceA(Run()));
    EXPECT_EQ(Report(), L("Sending version packet to TessSvcA") + "SENT\n" +
                            L("Receiving version from TessSvcA"));
    // The box's text, with the Windows code, is in the log, on a line of its
    // own once the stage's line ends.
    Write(Run(), "\n");
    EXPECT_TRUE(LoggedReport().ends_with(L("Receiving version from TessSvcA") + "\n" +
                                         "  **ERROR:  Receive on client socket failed: " +
                                         SystemErrorText(WSAEMSGSIZE).utf8_string() + "\n"))
        << LoggedReport();
    EXPECT_NE(LoggedReport().find("(error 10040)"), std::string::npos);
}

// Fifteen polls, counted rather than waited out. Nobody listens at the port, so the first poll
// also meets the system's notice of that (WSAECONNRESET), which is no
// receive error.
TEST_F(DatagramStageTest, ServiceThatNeverAnswersTimesOutAfterFifteenPolls) {
    const std::string logA(2500, 'a');
    WriteServiceLog("TessSvcA.log", logA.substr(0, 2048) + std::string(452, 'z'));
    OpenSocket(ClosedPort());
    LivenessProbe probe(frame, text);

    unsigned long waitedMs = 0;
    {
        CountedWaits waits(probe);
        EXPECT_NO_DIALOG(ExchangeVersionWithServiceA(Run()));
        waitedMs = waits.WaitedMs();
    }
    probe.Stop();
    EXPECT_GE(waitedMs, 42000UL);

    EXPECT_EQ(Report(), L("Sending version packet to TessSvcA") + "SENT\n" +
                            L("Receiving version from TessSvcA") + "TIMEOUT\n");
    EXPECT_EQ(ColourAt(text, static_cast<long>(Report().find("TIMEOUT"))), wxColour(255, 0, 0));
    EXPECT_TRUE(Run().testFailed);
    EXPECT_GE(probe.ClicksDuring(L("Receiving version from TessSvcA")), 100);

    text->Clear();
    wxTEST_DIALOG(FinishRun(), ExpectBox(kFailedVerdict));
    EXPECT_EQ(Report(), "  TessSvcA.log:  " + std::string(452, 'z') + "\n" +
                            "  TessSvcB.log:  [EMPTY]\n" +
                            "\n----------------------------------\n  Tests finished.\n");
}

}  // namespace
}  // namespace tgtest
