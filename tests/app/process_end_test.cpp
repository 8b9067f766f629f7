// The end of a run with a fatal end: its exit code and its reason on
// standard error; and the words of a fatal end, on standard error and at the
// end of the log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/process_end.h"
#include "app/report_session.h"
#include "app_fixture.h"
#include "common/log.h"
#include "engine/exit_codes.h"
#include "engine/fatal_ends.h"
#include "scratch_machine.h"

namespace {

using RunEndTest = AppFixture;

TEST_F(RunEndTest, ReturnsTheCodeAndSaysWhyOnStandardError) {
    const struct {
        FatalEnd end;
        int exitCode;
        std::string reason;
    } cases[] = {
        {DeclinedAgreementEnd(), 1, "The agreement was declined; nothing was changed."},
        {NonAdministratorEnd(), 6,
         "This program must be run as the machine's administrator (root)."},
        {StoppedRunEnd(false), 7,
         "The uninstall stopped before it completed; its last stage in the log says where."},
        {StoppedRunEnd(true, {{}, true}), 13,
         "The install stopped: the TessSvcA.exe that this setup program carries failed its "
         "authenticity check twice; running this copy again will not help (replace it with the "
         "publisher's own)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        testing::internal::CaptureStderr();
        EXPECT_EQ(EndRun(c.end), c.exitCode);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "tgsvc: " + c.reason + "\n");
    }
}

// A direct run that worked says nothing; one that did not says why, as a
// fatal end does.
TEST_F(RunEndTest, DirectRunSaysWhyOnlyWhenItDidNotWork) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(EndDirectRun({kExitDone, "", true}, {}), kExitDone);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(EndDirectRun({kExitTestsFailed, "The tests failed.", false}, {}), kExitTestsFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tgsvc: The tests failed.\n");
}

// The report is made from the stages the run's sequences returned, in
// order; the reason that ends the run follows the last one's word, as in the
// log, and a stage cut off before its word gets nothing of it.
TEST_F(RunEndTest, TheReportHoldsTheReturnedStagesWithTheReasonAfterTheLastWord) {
    const std::string reason =
        "The install stopped before it completed; its last stage in the log says where.";
    const struct {
        const char* name;
        StageRecords stages;
        const char* lastDetails;
    } cases[] = {
        {"ended with its word",
         {{"Opening Service Control Manager", "OK", StageKind::kOk, ""},
          {"Extracting TessSvcA service", "ERROR", StageKind::kError, "tgpack failed"}},
         "tgpack failed\n**ERROR:  The install stopped before it completed; its last stage in "
         "the log says where."},
        {"cut off before its word",
         {{"Opening Service Control Manager", "OK", StageKind::kOk, ""},
          {"Extracting TessSvcA service", "", std::nullopt, ""}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tgtest::MakeTempDirectory("tgendreport.") + "/install.json";
        BeginRunReport("install", wxString::FromUTF8(path));
        testing::internal::CaptureStderr();
        EXPECT_EQ(EndRun(StoppedRunEnd(true), c.stages), 7);
        testing::internal::GetCapturedStderr();
        const nlohmann::json report = nlohmann::json::parse(tgtest::ReadFile(path));
        ASSERT_EQ(report["stages"].size(), 2u);
        EXPECT_EQ(report["stages"][0]["label"], "Opening Service Control Manager");
        EXPECT_EQ(report["stages"][1]["details"], c.lastDetails);
        EXPECT_EQ(report["exitCode"], 7);
    }
}

using FatalReasonTest = AppFixture;

TEST_F(FatalReasonTest, EndsTheOpenLineThenSaysWhyOnStandardErrorAndInTheLog) {
    const std::string reason = "The agreement was declined; nothing was changed.";
    LogText(nullptr, "Opening Service Control Manager");
    testing::internal::CaptureStderr();
    WriteFatalReason(reason);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tgsvc: " + reason + "\n");
    EXPECT_EQ(tgtest::ReadFile(LogFilePath().utf8_string()),
              "Opening Service Control Manager\n  **ERROR:  " + reason + "\n");
}

TEST_F(FatalReasonTest, ABoxThatSaidJustThatIsNotRepeatedInTheLog) {
    const std::string reason = "Cannot open a handle to the service control manager";
    LogText(nullptr, "Opening Service Control Manager    ERROR\n");
    LogSuppressedBox("  **ERROR:  " + reason + "\n");
    testing::internal::CaptureStderr();
    WriteFatalReason(reason);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tgsvc: " + reason + "\n");
    EXPECT_EQ(tgtest::ReadFile(LogFilePath().utf8_string()),
              "Opening Service Control Manager    ERROR\n  **ERROR:  " + reason + "\n");
}

}  // namespace
