// Stages of the test sequence that need no datagram: TessSvcA's state and
// version, the removal of the test copy, the service log dump, the verdict,
// and how bytes from elsewhere are shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "common/components.h"
#include "common/log.h"
#include "common/service_values.h"
#include "servicetest/service_logs.h"
#include "servicetest/stages.h"
#include "servicetest_fixture.h"
#include "site_settings.h"
#include "wx_testing.h"

namespace tgtest {
namespace {

using ReportStageTest = ServiceTestsTest;

// --- Stage 2 ---

const std::string kOutdatedBox =
    std::string(
        "  **ERROR: The version of TessSvcA installed on your system is outdated.  Please "
        "first uninstall and re-install using this application.    If you still have "
        "problems, please contact Brightfold at ") +
    supportUrl + " for further support.";

// The rows sit around the limit: 1027 is one below it, 1028 is the lowest version accepted, and
// 1030 shows that a newer one passes too. The first row alone brings up a box and ends the run.
TEST_F(ReportStageTest, VersionFrom1028IsCurrentAndBelowItClosesTheDialog) {
    struct {
        DWORD version;
        std::string word;
        StageResult result;
    } cases[] = {
        {1027, "OUTDATED (1027)\n", StageResult::kForcedClose},
        {1028, "OK (1028)\n", StageResult::kContinue},
        {1030, "OK (1030)\n", StageResult::kContinue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        text->Clear();
        SetValue(components::kServiceKeyA, components::kVersionValue, c.version);
        // Starts at a value that none of the rows expects, so the comparison below cannot pass on
        // the initial value.
        StageResult result = StageResult::kAbandon;
        if (c.result == StageResult::kForcedClose) {
            wxTEST_DIALOG(result = CheckServiceAVersion(Run()), ExpectBox(kOutdatedBox));
        } else {
            EXPECT_NO_DIALOG(result = CheckServiceAVersion(Run()));
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Report(), L("Checking TessSvcA Version") + c.word);
        const wxColour colour =
            c.result == StageResult::kContinue ? wxColour(0, 255, 0) : wxColour(255, 0, 0);
        // The padded label fills positions 0 to 34, so position 35 is the first letter of the
        // word: the "O" of "OK" or of "OUTDATED".
        EXPECT_EQ(ColourAt(text, 35), colour);
        EXPECT_FALSE(Run().testFailed);
    }
}

// --- Stage 1 ---

TEST_F(ReportStageTest, StoppedServiceAIsStartedWithoutAWord) {
    ASSERT_NE(StartRealServiceA(), 0);
    SC_HANDLE service = Open(components::kServiceA);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));

    StageResult result = StageResult::kAbandon;
    EXPECT_NO_DIALOG(result = CheckServiceARunning(Run()));

    EXPECT_EQ(result, StageResult::kContinue);
    EXPECT_EQ(Report(),
              L("Checking TessSvcA service status") + "STOPPED\n" + L("Starting TessSvcA service"));
    // Asked without a wait, so the stage has to return with the service already running.
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ReportStageTest, ServiceAThatCannotBeOpenedOrStartedClosesTheDialog) {
    // Not installed: nothing written, the box.
    StageResult result = StageResult::kContinue;
    wxTEST_DIALOG(result = CheckServiceARunning(Run()),
                  ExpectBox(SystemErrorBoxText("Unable to open a handle to TessSvcA service.",
                                               ERROR_SERVICE_DOES_NOT_EXIST)));
    EXPECT_EQ(result, StageResult::kForcedClose);
    EXPECT_EQ(Report(), "");

    // Installed on an image that is not there: the start fails.
    ASSERT_NE(Create(components::kServiceA, SystemFile("TessSvcA.exe")), nullptr);
    wxTEST_DIALOG(
        result = CheckServiceARunning(Run()),
        ExpectBox(SystemErrorBoxText("Failed to start TessSvcA service", ERROR_FILE_NOT_FOUND)));
    EXPECT_EQ(result, StageResult::kForcedClose);
    // The control is not cleared between the two attempts. It need not be: the first one wrote
    // nothing, so this text comes from the second alone.
    EXPECT_EQ(Report(), L("Checking TessSvcA service status") + "STOPPED\n" +
                            L("Starting TessSvcA service") + "ERROR\n");
}

// --- Stages 5 and 17 ---

enum class ServiceB { kNotInstalled, kStopped, kRunning, kIgnoresStop };

struct StopCase {
    // GoogleTest appends this to the test's name, so it must be unique among the rows and hold
    // nothing but letters, digits and underscores.
    const char* name;
    ServiceB serviceB;
    std::string beforehand;  // stage 5
    std::string afterwards;  // stage 17
};

// GoogleTest finds this overload through the argument's namespace. Without it a failure would
// print the raw bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// beside the one the fixture already derives from.
class StopServiceBTest : public ServiceTestsTest, public testing::WithParamInterface<StopCase> {};

// A stand-in TessSvcB (service_stub), which may ignore the stop control:
// "STOPPED" is written only for a service known to have stopped.
TEST_P(StopServiceBTest, StoppedIsWrittenOnlyWhenTheServiceStopped) {
    const StopCase& c = GetParam();
    if (c.serviceB != ServiceB::kNotInstalled) {
        SC_HANDLE stub =
            CreateStub(components::kServiceB,
                       c.serviceB == ServiceB::kIgnoresStop ? "serve --ignore-stop" : "serve");
        ASSERT_NE(stub, nullptr);
        if (c.serviceB != ServiceB::kStopped) {
            ASSERT_TRUE(Start(stub)) << GetLastError();
            ASSERT_TRUE(WaitForState(stub, SERVICE_RUNNING));
        }
    }

    StageResult result = StageResult::kAbandon;
    // Both stages run against the same stub, so the second meets what the first left behind. In
    // the "Running" row stage 5 stops the service, and stage 17 then finds it stopped but writes
    // its line all the same.
    EXPECT_NO_DIALOG(result = StopServiceBBeforehand(Run()));
    EXPECT_EQ(result, StageResult::kContinue);
    EXPECT_EQ(Report(), c.beforehand);
    text->Clear();
    result = StageResult::kAbandon;
    EXPECT_NO_DIALOG(result = StopServiceBAfterwards(Run()));
    EXPECT_EQ(result, StageResult::kContinue);
    EXPECT_EQ(Report(), c.afterwards);
    // Neither "STILL RUNNING" nor "FAILED - no handle" sets a flag, so a stubborn or absent
    // service does not change the verdict.
    EXPECT_FALSE(Run().testFailed);
    EXPECT_FALSE(Run().testWarning);
}

// Stage 5 writes this label first and goes on to the second one when it found the service running.
// Stage 17 begins with the second.
const std::string kChecking = L("Checking if TessSvcB is running");
const std::string kStopping = L("Manually stopping TessSvcB");

INSTANTIATE_TEST_SUITE_P(
    States, StopServiceBTest,
    testing::Values(
        StopCase{"NotInstalled", ServiceB::kNotInstalled, kChecking + "NOT RUNNING\n",
                 kStopping + "FAILED - no handle\n"},
        StopCase{"Stopped", ServiceB::kStopped, kChecking + "STOPPED\n", kStopping + "STOPPED\n"},
        StopCase{"Running", ServiceB::kRunning, kChecking + "RUNNING\n" + kStopping + "STOPPED\n",
                 kStopping + "STOPPED\n"},
        StopCase{"IgnoresTheStop", ServiceB::kIgnoresStop,
                 kChecking + "RUNNING\n" + kStopping + "STILL RUNNING\n",
                 kStopping + "STILL RUNNING\n"}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// --- The report target ---

TEST_F(ReportStageTest, ReportGoesOnIntoTheLogWhenItsControlIsDestroyedDuringAWait) {
    Label(Run(), "Checking TessSvcA Version");
    // The deletion goes through the event queue, so it takes place inside the wait below, when
    // that handles events, and not before it.
    frame->CallAfter([this] { delete text; });
    PumpedWait(Run(), 2);
    // Report() reads through this pointer and cannot be called from here on, which is why the rest
    // of the test looks at the log.
    text = nullptr;
    EXPECT_EQ(Run().Text(), nullptr);

    Word(Run(), StageKind::kOk, "OK (1030)\n");
    EXPECT_EQ(LoggedReport(), L("Checking TessSvcA Version") + "OK (1030)\n");
}

// --- Stage 3 ---

TEST_F(ReportStageTest, TestCopyGoesIntoTheMachinesApplicationDataFolderOrNowhere) {
    const std::string extracting = "Extracting \"TessSvcB.exe\" to:\n   \"";
    const std::string copy = UserDirectory() + "/TessSvcB.exe";
    // In the blocked row nothing stands between the quotes, as there is no folder to name. L("")
    // is an empty label field, which puts the result word in the same column as on other lines.
    struct Case {
        const char* what;
        bool folderBlocked;  // a file where the user's profile belongs
        std::string report;
        StageResult result;
    } cases[] = {
        {"folder made on the way", false, extracting + copy + "\"\n" + L("") + "OK\n",
         StageResult::kContinue},
        {"folder that cannot be made", true,
         extracting + "\"\n" + L("") + "ERROR:tgpack failed with error #7\n",
         StageResult::kForcedClose},
    };
    // Two steps up from "<root>/Users/<user>/AppData/Roaming": the first gives "AppData", the
    // second the user's own folder.
    const std::string profile =
        std::filesystem::path(UserDirectory()).parent_path().parent_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        text->Clear();
        // Lets the first row start without the folder, and clears that row's copy away before the
        // second, so the check for the file speaks of the current row alone.
        RemoveTree(profile);
        if (c.folderBlocked) WriteFile(profile, "not a directory");
        StageResult result = StageResult::kAbandon;
        if (c.folderBlocked) {
            wxTEST_DIALOG(result = ExtractServiceBTestCopy(Run()),
                          ExpectBox(std::string("  **ERROR: Unpacking services failed.  Please "
                                                "contact ") +
                                    supportHost + " for assistance.\n"));
        } else {
            EXPECT_NO_DIALOG(result = ExtractServiceBTestCopy(Run()));
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Report(), c.report);
        EXPECT_EQ(FileExists(copy), !c.folderBlocked);
    }
}

// --- Stage 18 ---

TEST_F(ReportStageTest, TestCopyIsRemovedWhenThereAndOtherwiseLeftWithoutAWord) {
    std::filesystem::create_directories(UserDirectory());
    Run().testCopyPath = UserDirectory() + "/TessSvcB.exe";
    WriteFile(Run().testCopyPath, "copy");
    RemoveServiceBTestCopy(Run());
    EXPECT_EQ(Report(), L("Removing test TessSvcB file ") + "OK\n");
    EXPECT_FALSE(FileExists(Run().testCopyPath));

    text->Clear();
    // The path is still set but the file is gone. The label is written before that is noticed, and
    // neither a word nor a line break follows it.
    RemoveServiceBTestCopy(Run());
    EXPECT_EQ(Report(), L("Removing test TessSvcB file "));
    EXPECT_FALSE(Run().testWarning);
}

// --- DumpServiceLog ---

struct DumpCase {
    const char* name;
    std::optional<std::string> log;  // none: no file
    std::string shown;
};

void PrintTo(const DumpCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceLogDumpTest : public ServiceTestsTest, public testing::WithParamInterface<DumpCase> {};

// Each character is its own index modulo 10, so Numbered(12) is "012345678901". A piece cut at a
// wrong offset shows at once: the one from 1024 begins with "4", the one from 2048 with "8".
std::string Numbered(size_t length) {
    std::string text;
    while (text.size() < length) text += std::to_string(text.size() % 10);
    return text;
}

// The piece starts at the highest multiple of 1024 below the length. A log of 2500 bytes is shown
// from 2048, which leaves 452 bytes. One of exactly 2048 is shown from 1024, so a log that ends on
// a boundary still gives a full piece and not an empty one.
TEST_P(ServiceLogDumpTest, ShowsTheLastPieceFromTheLast1024ByteBoundary) {
    const DumpCase& c = GetParam();
    if (c.log) WriteServiceLog("TessSvcB.log", *c.log);
    const std::string logged = LoggedReport();
    DumpServiceLogB(Run());
    EXPECT_EQ(Report(), "  TessSvcB.log:  " + c.shown + "\n");
    // The service log is the administrator's alone: the setup log, which
    // every user may read, does not get it.
    EXPECT_EQ(LoggedReport(), logged);
}

// In the last row the file holds 1107 bytes and its piece starts at 1024. The display ends at the
// zero byte, after 76 digits, and what follows is dropped.
INSTANTIATE_TEST_SUITE_P(
    Logs, ServiceLogDumpTest,
    testing::Values(DumpCase{"Missing", std::nullopt, "[EMPTY]"},
                    DumpCase{"Empty", std::string(), "[EMPTY]"},
                    DumpCase{"Short", std::string("started\nstopped"), "started\nstopped"},
                    // As the services write it on Windows: the report ends the lines.
                    DumpCase{"CarriageReturnLineFeeds", std::string("started\r\nstopped\r\n"),
                             "started\nstopped\n"},
                    DumpCase{"Bytes2500", Numbered(2500), Numbered(2500).substr(2048)},
                    DumpCase{"Bytes1024", Numbered(1024), Numbered(1024)},
                    DumpCase{"Bytes2048", Numbered(2048), Numbered(2048).substr(1024)},
                    DumpCase{"ZeroByteInTheLastPiece",
                             Numbered(1100) + std::string(1, '\0') + "hidden",
                             Numbered(1100).substr(1024)}),
    [](const testing::TestParamInfo<DumpCase>& info) { return info.param.name; });

// --- Stage 21 ---

TEST_F(ReportStageTest, VerdictFollowsTheFlagsAndIsNotShownWithNoPromptsOrNoDisplay) {
    const std::string ticket = std::string("\n  \"") + troubleTicketUrl + "\".";
    // The first two rows expect the same box: once a test has failed, a warning beside it makes no
    // difference.
    struct {
        bool failed, warning;
        std::string box;
    } verdicts[] = {
        {true, false,
         "  WARNING:  One or more tests failed.  Please copy the output from the test and open a "
         "trouble ticket at:" +
             ticket},
        {true, true,
         "  WARNING:  One or more tests failed.  Please copy the output from the test and open a "
         "trouble ticket at:" +
             ticket},
        {false, true,
         "  WARNING:  Some of tests failed, however you may still be able to play without issue. "
         " If you do have problems playing on a Tessaguard enabled server, please copy the output "
         "from the test and open a trouble ticket at:" +
             ticket},
        {false, false, "  Tests completed successfully without error."},
    };
    for (const auto& v : verdicts) {
        SCOPED_TRACE(testing::Message() << "failed " << v.failed << ", warning " << v.warning);
        Run().testFailed = v.failed;
        Run().testWarning = v.warning;
        // The run was made before these assignments, so the test depends on it seeing later
        // changes to `options` and not a copy from its start.
        options = {};
        // Read anew in each pass, because the end of the previous pass added its verdict to the
        // log.
        const std::string logged = LoggedReport();
        wxTEST_DIALOG(ShowVerdict(Run()), ExpectBox(v.box));
        options.noPrompts = true;
        EXPECT_NO_DIALOG(ShowVerdict(Run()));
        EXPECT_EQ(LoggedReport(), logged) << "a run with a display logs no verdict";
        // Cleared first, so that noDisplay has to hold the box back by itself, without noPrompts.
        options = {};
        options.noDisplay = true;
        EXPECT_NO_DIALOG(ShowVerdict(Run()));
        // Nobody sees it: the log keeps it, on a line of its own.
        EXPECT_EQ(LoggedReport(), logged + v.box + "\n");
    }
    EXPECT_EQ(Report(), "") << "the verdict is not part of the report";
}

// The services' values are read as 32-bit numbers whatever type they were
// stored with; one longer than four bytes does not fit.
TEST_F(ReportStageTest, ValuesReadAsNumbersWhateverTheirStoredType) {
    // The low byte comes first: 04 04 00 00 is 0x0404, or 1028. Shorter data fills the low bytes
    // and leaves the rest zero, so 05 04 gives 1029 and the string "1" with its terminator gives
    // 0x31. The eight-byte row would also be 1028 if it were cut to four bytes; the expected 0
    // shows that it is not. Lengths are explicit because a plain literal would end at its first
    // zero.
    struct {
        DWORD type;
        std::string bytes;
        ValueRead read;
        DWORD value;
    } const cases[] = {
        {REG_DWORD, std::string("\x04\x04\0\0", 4), ValueRead::kRead, 1028},
        {REG_BINARY, std::string("\x05\x04", 2), ValueRead::kRead, 1029},
        {REG_SZ, std::string("1\0", 2), ValueRead::kRead, 0x31},
        {REG_QWORD, std::string("\x04\x04\0\0\0\0\0\0", 8), ValueRead::kNoValue, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, components::kServiceKeyA, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, components::kVersionValue, 0, c.type,
                                 reinterpret_cast<const BYTE*>(c.bytes.data()),
                                 static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        DWORD value = 0;
        EXPECT_EQ(
            ReadLenientServiceValue(components::kServiceKeyA, components::kVersionValue, &value),
            c.read);
        EXPECT_EQ(value, c.value);
    }
}

// --- Bytes from elsewhere ---

TEST(BytesAsText, EndsAtAZeroByteAndShowsBytesThatAreNoTextAsReplacements) {
    // "\xFF" and "b" are separate literals because a hex escape swallows every hex digit after it.
    // EF BF BD is the replacement character in UTF-8. The sequence cut short after E2 82 gives two
    // of them, one for each stray byte.
    struct {
        std::string bytes;
        std::string shown;  // UTF-8
    } cases[] = {
        {"TessSvcA version 1030", "TessSvcA version 1030"},
        {std::string("ab\0cd", 5), "ab"},
        {"l\xC3\xA4uft", "l\xC3\xA4uft"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BytesAsText(c.bytes.data(), c.bytes.size()).utf8_string(), c.shown);
    }
}

// What another program sent reaches the log as printable ASCII only, and
// never as an endless line.
TEST(DatagramAsText, ShowsPrintableAsciiAndEveryOtherByteInHex) {
    // A byte that is not printable becomes four visible characters, such as "\x0D" for a carriage
    // return, so the text stays on one line of the log. The rows of 301 and 300 bytes mark the
    // limit: the first is cut to 300 and gets "...", the second is left whole.
    struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"TessSvcA version 1030", "TessSvcA version 1030"},
        {"l1", "l1"},
        {std::string("ab\0cd", 5), "ab"},
        {"\x1b[2J\rforged line\n", "\\x1B[2J\\x0Dforged line\\x0A"},
        {"l\xC3\xA4uft\x7f", "l\\xC3\\xA4uft\\x7F"},
        {std::string(301, 'x'), std::string(300, 'x') + "..."},
        {std::string(300, 'x'), std::string(300, 'x')},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DatagramAsText(c.bytes.data(), c.bytes.size()).utf8_string(), c.shown)
            << c.bytes.substr(0, 40);
    }
}

}  // namespace
}  // namespace tgtest
