// TessSvcA's start request as the setup program's test sequence sends it:
// a signed copy of TessSvcB.exe in the user's directory starts TessSvcB from
// a verified copy in the system directory ("l1"); requests that follow too
// soon are ignored ("l2", "l3"); a file that is unsigned, changed, signed by
// another publisher, a link, a pseudo file or no file at all is refused
// ("l0") with one wording for all, and nothing runs; a replace that fails
// leaves TessSvcB running on its previous image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <thread>

#include "common/components.h"
#include "datagram_client.h"
#include "platform/authenticity.h"
#include "platform/linux/built_in_trust.h"
#include "platform/signature_trust.h"
#include "service_programs_fixture.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;

std::string StartRequest(const std::string& path) {
    return "l" + path;
}

class StartRequestTest : public ServiceProgramsTest {
  protected:
    void SetUp() override {
        ServiceProgramsTest::SetUp();
        portA_ = Install(components::kServiceA);
        ASSERT_NE(portA_, 0);
    }

    // Sends a start request and returns the reply's bytes ("" when none).
    std::string Ask(const std::string& path) {
        if (!client_.Send(portA_, StartRequest(path))) return "";
        // Starting TessSvcB waits for it to connect to the manager.
        std::optional<Reply> reply = client_.Receive(30s);
        return reply ? reply->bytes : "";
    }

    std::string SignedCopyOfB() {
        return WriteUserImage("TessSvcB.exe", ImageVariant::kSigned, "TessSvcB.exe");
    }

    USHORT portA_ = 0;
    DatagramClient client_;
};

TEST_F(StartRequestTest, SignedCopyStartsServiceBFromTheSystemDirectory) {
    const std::string copy = SignedCopyOfB();
    ASSERT_EQ(Ask(copy), "l1");
    // StartServiceA returned once TessSvcB reported START_PENDING at least.
    EXPECT_TRUE(WaitFor([&] { return State(components::kServiceB) == SERVICE_RUNNING; }, 10s));
    // The image that runs is a copy of exactly the checked bytes, where only
    // administrators write; the user's file is not what runs.
    const std::string image = SystemFile("TessSvcB.exe");
    EXPECT_EQ(ReadFile(image), ReadFile(copy));
    struct stat st;
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "a program image can run";
    SC_HANDLE serviceB = Open(components::kServiceB);
    ASSERT_NE(serviceB, nullptr);
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfigA(serviceB,
                                    reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()),
                                    static_cast<DWORD>(buffer.size()), &needed));
    const auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(std::string(config->lpBinaryPathName), "\"" + image + "\"");
    char exe[4096];
    const std::string link = "/proc/" + std::to_string(ProcessId(components::kServiceB)) + "/exe";
    const ssize_t length = readlink(link.c_str(), exe, sizeof exe);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(exe, static_cast<size_t>(length)), image);
    EXPECT_NE(WaitForPort(components::kServiceKeyB), 0);
    EXPECT_TRUE(Contains(Log(components::kServiceA),
                         "TessSvcB started from a verified copy of \"" + copy + "\" (l1)"));
}

// "l2" right after a request; past 3 s but within 10 s of the start, "l3".
// Neither touches the running TessSvcB.
TEST_F(StartRequestTest, RequestsTooSoonAreIgnored) {
    const std::string copy = SignedCopyOfB();
    const auto firstSent = std::chrono::steady_clock::now();
    ASSERT_EQ(Ask(copy), "l1");
    const DWORD pid = ProcessId(components::kServiceB);
    EXPECT_EQ(Ask(copy), "l2");
    // The 3 s window has to be crossed; the start took far less than 7 s.
    std::this_thread::sleep_until(firstSent + 3100ms);
    EXPECT_EQ(Ask(copy), "l3");
    EXPECT_EQ(ProcessId(components::kServiceB), pid);
    EXPECT_EQ(Value(components::kServiceKeyB, components::kInstanceValue), 1u) << "one start";
    const std::string log = Log(components::kServiceA);
    EXPECT_EQ(CountOf(log, "(l2)"), 1u) << log;
    EXPECT_EQ(CountOf(log, "(l3)"), 1u) << log;
}

// A TessSvcB that runs already (started by someone else) is stopped first
// and started again from the new copy: a new process, a new instance.
TEST_F(StartRequestTest, RunningServiceBIsStoppedAndStartedAgain) {
    ASSERT_NE(Install(components::kServiceB), 0);
    const DWORD oldPid = ProcessId(components::kServiceB);
    wincompat::ProcessIdentity old{static_cast<pid_t>(oldPid), 0};
    ASSERT_TRUE(wincompat::ReadProcessStartTime(old.pid, &old.startTime));
    ASSERT_EQ(Value(components::kServiceKeyB, components::kInstanceValue), 1u);

    ASSERT_EQ(Ask(SignedCopyOfB()), "l1");
    EXPECT_FALSE(wincompat::ProcessIsAlive(old));
    EXPECT_NE(ProcessId(components::kServiceB), oldPid);
    EXPECT_TRUE(WaitFor(
        [&] { return Value(components::kServiceKeyB, components::kInstanceValue) == 2u; }, 10s));
    EXPECT_EQ(CountOf(Log(components::kServiceB), "TessSvcB stopped"), 1u);
}

// What lies at the path that a refused start request names.
enum class HandedFile {
    kUnsigned,
    kTampered,
    kOtherPublisher,
    kLink,
    kMissing,
    kDirectory,
    kFifo,
    kProcFile,
    kSysFile,
};

struct RefusedCase {
    const char* name;
    HandedFile file;
    const char* reason;  // what the log adds for the administrator after the one wording
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

// The one wording of every refusal of a named file: whether the file is
// missing, unreadable or unsigned is not told, so the log cannot show a
// user what lies in a directory closed to them.
constexpr char kRefusedFile[] = ": not a file signed by the publisher (l0)";

class RefusedStart : public StartRequestTest, public ::testing::WithParamInterface<RefusedCase> {
  protected:
    std::string Make(HandedFile file) {
        const std::string path = UserFile("TessSvcB.exe");
        switch (file) {
            case HandedFile::kUnsigned:
                return WriteUserImage("TessSvcB.exe", ImageVariant::kUnsigned, "TessSvcB.exe");
            case HandedFile::kTampered:
                return WriteUserImage("TessSvcB.exe", ImageVariant::kTampered, "TessSvcB.exe");
            case HandedFile::kOtherPublisher:
                return WriteUserImage("TessSvcB.exe", ImageVariant::kOtherPublisher,
                                      "TessSvcB.exe");
            case HandedFile::kLink: {
                // A link to a good copy: what it names could change after the check.
                const std::string target =
                    WriteUserImage("TessSvcB.exe", ImageVariant::kSigned, "linked.exe");
                EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
                return path;
            }
            case HandedFile::kMissing:
                return path;
            case HandedFile::kDirectory:
                std::filesystem::create_directory(path);
                return path;
            case HandedFile::kFifo:
                // It must neither hold the service nor be read.
                EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
                return path;
            case HandedFile::kProcFile:
                // The reader's own page map: as good as endless.
                return "/proc/self/pagemap";
            case HandedFile::kSysFile:
                return "/sys/kernel/uevent_seqnum";
        }
        return path;
    }
};

const RefusedCase kRefusedCases[] = {
    {"Unsigned", HandedFile::kUnsigned, "no valid signature by the publisher"},
    {"Tampered", HandedFile::kTampered, "no valid signature by the publisher"},
    {"OtherPublisher", HandedFile::kOtherPublisher, "no valid signature by the publisher"},
    {"SymbolicLink", HandedFile::kLink, "the file is a symbolic link"},
    {"Missing", HandedFile::kMissing, "cannot open the file (error 2)"},
    {"Directory", HandedFile::kDirectory, "cannot open the file (error 5)"},
    {"Fifo", HandedFile::kFifo, "not a plain file"},
    {"ProcFile", HandedFile::kProcFile, "not a plain file"},
    {"SysFile", HandedFile::kSysFile, "not a plain file"},
};

TEST_P(RefusedStart, AnswersL0AndRunsNothing) {
    const RefusedCase& c = GetParam();
    if (c.file == HandedFile::kOtherPublisher && !HasBuildRootKey()) {
        GTEST_SKIP() << "the build signs with a named identity: no root key to issue from";
    }
    const std::string path = Make(c.file);
    ASSERT_EQ(Ask(path), "l0");
    EXPECT_EQ(State(components::kServiceB), 0u) << "no TessSvcB service was made";
    EXPECT_FALSE(FileExists(SystemFile("TessSvcB.exe")));
    EXPECT_FALSE(FileExists(SystemFile("TessSvcB.new.exe")));
    const std::string log = Log(components::kServiceA);
    EXPECT_TRUE(Contains(log, "TessSvcB not started from \"" + path + "\"" + kRefusedFile)) << log;
    // The reply and the wording hide the reason; the administrator's log keeps it.
    EXPECT_TRUE(Contains(log, path + "\"" + kRefusedFile + "; reason: " + c.reason + "\n")) << log;
    // A refusal counts as a request: one right after it is ignored.
    EXPECT_EQ(Ask(WriteUserImage("TessSvcB.exe", ImageVariant::kSigned, "good.exe")), "l2");
    EXPECT_EQ(State(components::kServiceB), 0u);
}

INSTANTIATE_TEST_SUITE_P(Services, RefusedStart, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What makes a replace of the running TessSvcB fail.
enum class ReplaceFault {
    kCopyBlocked,        // the new copy cannot be written beside the image
    kImageDoesNotStart,  // a signed file of the publisher that is no service program
};

struct FailedReplaceCase {
    const char* name;
    ReplaceFault fault;
};

void PrintTo(const FailedReplaceCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedReplace : public StartRequestTest,
                      public ::testing::WithParamInterface<FailedReplaceCase> {};

TEST_P(FailedReplace, LeavesServiceBRunningOnItsPreviousImage) {
    ASSERT_NE(Install(components::kServiceB), 0);
    const std::string image = SystemFile("TessSvcB.exe");
    const std::string before = ReadFile(image);
    std::string path;
    if (GetParam().fault == ReplaceFault::kCopyBlocked) {
        std::filesystem::create_directory(SystemFile("TessSvcB.new.exe"));
        path = SignedCopyOfB();
    } else {
        path = WriteUserImage("TessSvcK.sys", ImageVariant::kSigned, "TessSvcB.exe");
    }
    ASSERT_EQ(Ask(path), "l0");
    EXPECT_TRUE(WaitFor([&] { return State(components::kServiceB) == SERVICE_RUNNING; }, 10s))
        << Log(components::kServiceA);
    EXPECT_EQ(ReadFile(image), before);
}

const FailedReplaceCase kFailedReplaceCases[] = {
    {"CopyBlocked", ReplaceFault::kCopyBlocked},
    {"ImageDoesNotStart", ReplaceFault::kImageDoesNotStart},
};
INSTANTIATE_TEST_SUITE_P(Services, FailedReplace, ::testing::ValuesIn(kFailedReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The other publisher's file is sound in every other way: with that
// publisher's name as the expected text it passes, so only the publisher
// check refuses it above.
TEST(ImageVariants, OtherPublisherFailsOnlyThePublisherCheck) {
    if (!HasBuildRootKey()) GTEST_SKIP() << "no root key to issue from";
    const std::string dir = MakeTempDirectory("tgvariant.");
    const std::string path = dir + "/TessSvcB.exe";
    ASSERT_TRUE(WriteImageVariant(BinPath("TessSvcB.exe"), ImageVariant::kOtherPublisher, path));
    const std::string roots = ReadFile(TG_BUILD_DIR "/signing/root-ca.pem");
    const tgsig::SignatureTrust otherTrust(roots.data(), roots.size(), "Otherfold, Inc.");
    EXPECT_EQ(VerifyFileSignatureWith(path.c_str(), otherTrust), kFileAuthentic);
    EXPECT_EQ(VerifyFileSignature(path.c_str()), kFileNotAuthentic);
    RemoveTree(dir);
}

}  // namespace
}  // namespace tgtest
