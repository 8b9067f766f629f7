// The end of the process with a fatal end: its exit code and its reason on
// standard error; and the words of a fatal end, on standard error and at the
// end of the log.
#include <gtest/gtest.h>

#include <string>

#include "app/process_end.h"
#include "app_fixture.h"
#include "common/log.h"
#include "engine/fatal_ends.h"

namespace {

// `text` as a regular expression that matches it alone.
std::string Literally(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

using ProcessEndDeathTest = AppFixture;

TEST_F(ProcessEndDeathTest, EndsWithTheCodeAndSaysWhyOnStandardError) {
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        EXPECT_EXIT(EndProcess(c.end), testing::ExitedWithCode(c.exitCode),
                    "^" + Literally("tgsvc: " + c.reason) + "\n$");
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
