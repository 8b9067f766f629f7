// The services' request handling without sockets: screening datagrams
// (sender, size, request forms), TessSvcA's start gate with its reply codes
// over a timeline of ticks, TessSvcB's load gate, its requests and instance
// numbers, and what of a datagram may reach a log line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/service_version.h"
#include "services/common/request.h"
#include "services/tess_svc_a/start_requests.h"
#include "services/tess_svc_b/load_requests.h"

namespace {

using services::ActionKind;
using services::Datagram;
using services::RequestKind;

sockaddr_in From(const char* dotted, USHORT port = 40000) {
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    sender.sin_addr.s_addr = inet_addr(dotted);
    sender.sin_port = htons(port);
    return sender;
}

// The datagram points into `bytes` and does not own them. Callers pass temporaries, which is fine
// as long as the datagram is used up within the same expression; one kept in a variable beyond it
// would point at freed memory.
Datagram DatagramOf(const std::string& bytes, const char* sender = "127.0.0.1",
                    bool oversized = false, bool fromAdministrator = true) {
    Datagram datagram;
    datagram.fromAdministrator = fromAdministrator;
    datagram.bytes = reinterpret_cast<const BYTE*>(bytes.data());
    datagram.size = bytes.size();
    datagram.oversized = oversized;
    datagram.sender = From(sender);
    return datagram;
}

// ---------------------------------------------------------------------------
// Screening

struct ScreenCase {
    const char* name;
    std::string bytes;
    const char* sender;
    bool oversized;
    bool accepted;
    // Rows for dropped datagrams put kVersion and an empty path here as fillers; the test does not
    // compare them.
    RequestKind kind;     // when accepted
    std::string path;     // when accepted
    const char* problem;  // when dropped: part of the reason
    // True unless a row says otherwise, so that just the rows about another user's socket need to
    // name it.
    bool fromAdministrator = true;
};

// GoogleTest finds PrintTo by argument lookup and uses it to show the parameter; without it, a
// failure would print the struct's raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

class Screening : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screening, TakesOnlyWellFormedRequestsFromLoopback) {
    const ScreenCase& c = GetParam();
    services::Screened screened =
        services::ScreenDatagram(DatagramOf(c.bytes, c.sender, c.oversized, c.fromAdministrator));
    // ASSERT, because after a wrong verdict neither the request nor the reason is worth comparing.
    ASSERT_EQ(screened.accepted, c.accepted) << screened.problem;
    if (c.accepted) {
        EXPECT_EQ(screened.request.kind, c.kind);
        EXPECT_EQ(screened.request.path, c.path);
    } else {
        // Looks for a part of the reason, so the wording around it may change without breaking the
        // table.
        EXPECT_NE(screened.problem.find(c.problem), std::string::npos) << screened.problem;
    }
}

// Exactly kMaxRequestPath bytes, counting the slash: the longest path still taken. PathTooLong
// adds one "x" to cross the limit. It must stay above kScreenCases, which copies it during
// initialization in order of definition.
const std::string kLongestPath = "/" + std::string(services::kMaxRequestPath - 1, 'p');

// Rows come in near pairs that differ in one respect: StartFromAnotherUser sends the bytes of
// Start and changes just the administrator flag. Oversized also has bytes after its "v", yet
// expects the size as the reason. ZeroInPath gives its length, 5, because a plain literal would
// end at the zero.
const ScreenCase kScreenCases[] = {
    {"Version", "v", "127.0.0.1", false, true, RequestKind::kVersion, "", ""},
    {"Start", "l/home/p/TessSvcB.exe", "127.0.0.1", false, true, RequestKind::kStart,
     "/home/p/TessSvcB.exe", ""},
    {"Load", "L/home/p/TessSvcK.sys", "127.0.0.1", false, true, RequestKind::kLoad,
     "/home/p/TessSvcK.sys", ""},
    {"PathWithBlanks", "l/a b/c d", "127.0.0.1", false, true, RequestKind::kStart, "/a b/c d", ""},
    {"LongestPath", "l" + kLongestPath, "127.0.0.1", false, true, RequestKind::kStart, kLongestPath,
     ""},
    {"OtherLoopbackAddress", "v", "127.0.0.2", false, false, RequestKind::kVersion, "",
     "not from 127.0.0.1"},
    {"OtherHost", "v", "192.0.2.7", false, false, RequestKind::kVersion, "", "not from 127.0.0.1"},
    {"Oversized", std::string(services::kReceiveBufferSize, 'v'), "127.0.0.1", true, false,
     RequestKind::kVersion, "", "longer than"},
    {"Empty", "", "127.0.0.1", false, false, RequestKind::kVersion, "", "empty"},
    {"UnknownCode", "x", "127.0.0.1", false, false, RequestKind::kVersion, "", "unknown request"},
    {"VersionWithMore", "vv", "127.0.0.1", false, false, RequestKind::kVersion, "",
     "bytes after the version request"},
    {"StartWithoutPath", "l", "127.0.0.1", false, false, RequestKind::kVersion, "", "no path"},
    {"LoadWithoutPath", "L", "127.0.0.1", false, false, RequestKind::kVersion, "", "no path"},
    {"RelativePath", "lTessSvcB.exe", "127.0.0.1", false, false, RequestKind::kVersion, "",
     "not a full path"},
    {"ZeroInPath", std::string("l/a\0b", 5), "127.0.0.1", false, false, RequestKind::kVersion, "",
     "zero byte"},
    {"PathTooLong", "l" + kLongestPath + "x", "127.0.0.1", false, false, RequestKind::kVersion, "",
     "path longer than"},
    // Another user's socket may ask for the version, never start or load.
    {"VersionFromAnotherUser", "v", "127.0.0.1", false, true, RequestKind::kVersion, "", "", false},
    {"StartFromAnotherUser", "l/home/p/TessSvcB.exe", "127.0.0.1", false, false,
     RequestKind::kVersion, "", "start request from a socket that is not the administrator's",
     false},
    {"LoadFromAnotherUser", "L/home/p/TessSvcK.sys", "127.0.0.1", false, false,
     RequestKind::kVersion, "", "load request from a socket that is not the administrator's",
     false},
};
// The row names become test names, so they must be unique and made of letters and digits, without
// blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Requests, Screening, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// TessSvcA: the start gate over a timeline

struct GateStep {
    // Handed to the gate as the current time, so a case spanning ten seconds runs without waiting.
    DWORD tick;
    std::string request;
    const char* reply;    // the immediate reply; null when the request is carried out
    // Not looked at when `reply` is set.
    bool startsServiceB;  // when carried out: whether TessSvcB then started ("l1")
};

struct GateCase {
    const char* name;
    std::vector<GateStep> steps;
};

void PrintTo(const GateCase& c, std::ostream* out) {
    *out << c.name;
}

class StartGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(StartGate, RepliesByTheTimeOfTheLastRequestAndStart) {
    // One gate serves all steps of a case, so each step sees what the earlier ones left; the next
    // case begins with a fresh one.
    tess_svc_a::StartGate gate;
    int index = 0;
    for (const GateStep& step : GetParam().steps) {
        services::Action action =
            tess_svc_a::HandleDatagram(DatagramOf(step.request), step.tick, &gate);
        SCOPED_TRACE("step " + std::to_string(index++) + " at " + std::to_string(step.tick));
        if (step.reply) {
            EXPECT_EQ(action.kind, ActionKind::kReply);
            EXPECT_EQ(action.reply, step.reply);
            // Replies to start requests are codes, and the note must carry the code in brackets,
            // such as "(l2)". A version reply is a text and has no such note.
            if (step.request[0] == 'l') {
                EXPECT_NE(action.note.find(std::string("(") + step.reply + ")"), std::string::npos)
                    << action.note;
            }
        } else {
            ASSERT_EQ(action.kind, ActionKind::kRun);
            // The path is the request without its leading code: "l/u/TessSvcB.exe" gives
            // "/u/TessSvcB.exe".
            EXPECT_EQ(action.path, step.request.substr(1));
            // HandleDatagram decides but starts nothing, so the test reports the start itself.
            // This opens the 10 s window; without it, no later step would be answered "l3".
            if (step.startsServiceB) tess_svc_a::NoteServiceBStarted(&gate, step.tick);
        }
    }
}

const std::string kStart = "l/u/TessSvcB.exe";
// Both limits are exclusive. After a start at 1000, a request at 3999 is 2999 ms late and gets
// "l2", though the 10 s window is open too. At 4000 the 3 s are over but the 10 s are not, hence
// "l3", and at 11000 the request runs again. In TickWrapsAround, 0x100 - 0xFFFFF000 is 0x1100 in
// 32 bits, so 4352 ms have passed: "l3". The next step comes 256 ms later: "l2".
const GateCase kGateCases[] = {
    {"FirstRequestIsCarriedOut", {{1000, kStart, nullptr, true}}},
    {"SecondWithin3sIsIgnored", {{1000, kStart, nullptr, true}, {3999, kStart, "l2", false}}},
    {"After3sButWithin10sOfTheStart",
     {{1000, kStart, nullptr, true}, {4000, kStart, "l3", false}, {10999, kStart, "l3", false}}},
    {"After10sItStartsAgain",
     {{1000, kStart, nullptr, true}, {11000, kStart, nullptr, true}, {11001, kStart, "l2", false}}},
    // A request answered "l2" does not move the 3 s window (one answered
    // "l3" does); a failed start ("l0") does not open the 10 s one.
    {"IgnoredRequestsDoNotDelay",
     {{0, kStart, nullptr, false}, {2999, kStart, "l2", false}, {3000, kStart, nullptr, false}}},
    {"RequestAnsweredL3MovesTheWindow",
     {{0, kStart, nullptr, true}, {5000, kStart, "l3", false}, {7000, kStart, "l2", false}}},
    // GetTickCount wraps after 49.7 days; differences still count.
    {"TickWrapsAround",
     {{0xFFFFF000u, kStart, nullptr, true},
      {0x00000100u, kStart, "l3", false},
      {0x00000200u, kStart, "l2", false}}},
    {"VersionRequestsLeaveTheGate",
     {{1000, "v", "TessSvcA version 1030", false},
      {1001, kStart, nullptr, true},
      {1002, "v", "TessSvcA version 1030", false}}},
};
INSTANTIATE_TEST_SUITE_P(Requests, StartGate, ::testing::ValuesIn(kGateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What each service takes

struct ServiceCase {
    const char* name;
    std::string bytes;
    ActionKind a;  // what TessSvcA does with it
    ActionKind b;  // what TessSvcB does with it
};

void PrintTo(const ServiceCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceRequests : public ::testing::TestWithParam<ServiceCase> {};

// Each service gets its own unused gate, so no time window interferes and the kind of request
// alone decides.
TEST_P(ServiceRequests, EachServiceTakesItsOwn) {
    const ServiceCase& c = GetParam();
    tess_svc_a::StartGate gateA;
    tess_svc_b::LoadGate gateB;
    EXPECT_EQ(tess_svc_a::HandleDatagram(DatagramOf(c.bytes), 1, &gateA).kind, c.a);
    EXPECT_EQ(tess_svc_b::HandleDatagram(DatagramOf(c.bytes), 1, &gateB).kind, c.b);
}

const ServiceCase kServiceCases[] = {
    {"Version", "v", ActionKind::kReply, ActionKind::kReply},
    {"Start", "l/u/TessSvcB.exe", ActionKind::kRun, ActionKind::kDrop},
    {"Load", "L/u/TessSvcK.sys", ActionKind::kDrop, ActionKind::kRun},
    {"Garbage", "\x01\x02", ActionKind::kDrop, ActionKind::kDrop},
};
INSTANTIATE_TEST_SUITE_P(Requests, ServiceRequests, ::testing::ValuesIn(kServiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// TessSvcB: the load gate over a timeline (the rules are the start gate's;
// here what TessSvcB makes of them: no reply either way)

TEST(LoadGate, IgnoresLoadsTooSoonWithoutAReply) {
    struct Step {
        DWORD tick;
        bool runs;
        const char* note;  // part of the note when ignored
    };
    // The request at 3999 is 2999 ms after the first. Being ignored for that, it does not move the
    // 3 s window, or the one at 4000 would be 1 ms late instead of being measured against the
    // load. At 11000 the load is 10000 ms old and the last counted request 7000 ms, so it runs.
    const Step kSteps[] = {
        {1000, true, ""},
        {3999, false, "ignored: the previous one came 2999 ms ago"},
        {4000, false, "ignored: TessSvcK was loaded 3000 ms ago"},
        {11000, true, ""},
    };
    tess_svc_b::LoadGate gate;
    for (const Step& step : kSteps) {
        SCOPED_TRACE("at " + std::to_string(step.tick));
        services::Action action =
            tess_svc_b::HandleDatagram(DatagramOf("L/u/TessSvcK.sys"), step.tick, &gate);
        // Holds for both outcomes: a load that runs is as silent as one that is ignored.
        EXPECT_TRUE(action.reply.empty());
        if (step.runs) {
            EXPECT_EQ(action.kind, ActionKind::kRun);
            // Stands for the service's report of a finished load and opens the 10 s window that
            // the step at 4000 runs into.
            tess_svc_b::NoteDriverLoaded(&gate, step.tick);
        } else {
            // A load that comes too soon is a drop with a note, where the start gate would answer
            // with a code.
            EXPECT_EQ(action.kind, ActionKind::kDrop);
            EXPECT_NE(action.note.find(step.note), std::string::npos) << action.note;
        }
    }
}

// The literal version text is also in kGateCases, so a new version has to be entered in both
// places.
TEST(VersionReplies, NameTheServiceAndItsVersion) {
    tess_svc_a::StartGate gateA;
    tess_svc_b::LoadGate gateB;
    EXPECT_EQ(tess_svc_a::HandleDatagram(DatagramOf("v"), 1, &gateA).reply,
              "TessSvcA version 1030");
    EXPECT_EQ(tess_svc_b::HandleDatagram(DatagramOf("v"), 1, &gateB).reply,
              "TessSvcB version 1030");
    EXPECT_GE(services::kServiceVersion, 1028u);
}

TEST(Instances, EachIsNewAndNeverZero) {
    EXPECT_EQ(tess_svc_b::NextInstance(0), 1u);
    EXPECT_EQ(tess_svc_b::NextInstance(41), 42u);
    // The highest number plus one wraps to 0, which is skipped, so counting goes on at 1.
    EXPECT_EQ(tess_svc_b::NextInstance(0xFFFFFFFFu), 1u);
}

// ---------------------------------------------------------------------------
// Log text

TEST(LogText, DatagramsCannotForgeOrFloodLines) {
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x7fd"
    // would be read as one escape.
    EXPECT_EQ(services::Printable("/a\nb\rc\x7f"
                                  "d"),
              "/a\\x0Ab\\x0Dc\\x7Fd");
    // The cut comes after 300 characters and the dots are added to them, so 5000 bytes show as 303
    // characters.
    const std::string shown = services::Printable(std::string(5000, 'x'));
    EXPECT_EQ(shown, std::string(300, 'x') + "...");

    tess_svc_a::StartGate gate;
    // The line break is itself the request code, an unknown one, so the note of this drop has to
    // deal with it.
    services::Action dropped = tess_svc_a::HandleDatagram(DatagramOf("\nforged line"), 1, &gate);
    EXPECT_EQ(dropped.note.find('\n'), std::string::npos) << dropped.note;
    EXPECT_NE(dropped.note.find("from 127.0.0.1:40000"), std::string::npos) << dropped.note;
}

}  // namespace

namespace {

// Bytes of a datagram reach a service's log as printable ASCII only.
TEST(PrintableText, ShowsEveryByteThatIsNotPrintableAsciiInHex) {
    // The zero-byte row gives its length, 4, so that the bytes behind the zero are kept. A letter
    // outside ASCII is shown byte by byte, as \xC3\xA4, and 301 characters are the shortest text
    // that gets cut.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"/home/p/TessSvcB.exe", "/home/p/TessSvcB.exe"},
        {"/a\x1b[2J\rb\n", "/a\\x1B[2J\\x0Db\\x0A"},
        {std::string("/a\0b", 4), "/a\\x00b"},
        {"/\xC3\xA4\x7f", "/\\xC3\\xA4\\x7F"},
        {std::string(301, 'p'), std::string(300, 'p') + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(services::Printable(c.text), c.shown);
}

}  // namespace
