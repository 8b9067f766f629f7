// The exit code and reason that a direct run's install findings and its
// tests' outcome add up to.
#include <gtest/gtest.h>

#include <string>

#include "engine/exit_codes.h"
#include "engine/run_outcome.h"

namespace {

TEST(RunOutcomeTest, FailedStepsComeBeforeFailedTestsAndAreJoinedInOrder) {
    const ServiceTestsOutcome passed{};
    const ServiceTestsOutcome warned{false, true, ""};
    const ServiceTestsOutcome failed{true, false, "The service tests failed."};
    const InstallFindings clean{};
    const InstallFindings twoSteps{{"the first step failed", "the second step failed"}, false};
    const struct {
        InstallFindings install;
        ServiceTestsOutcome tests;
        int exitCode;
        std::string reason;
        bool testsWarned;
    } cases[] = {
        {clean, passed, kExitDone, "", false},
        {clean, warned, kExitDone, "", true},
        {clean, failed, kExitTestsFailed, "The service tests failed.", false},
        // The tests may have failed because of a failed step: the step is the reason.
        {twoSteps, failed, kExitInstalledWithFailures,
         "The services were installed, but the first step failed; the second step failed.", false},
        {twoSteps, warned, kExitInstalledWithFailures,
         "The services were installed, but the first step failed; the second step failed.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const RunOutcome outcome = DirectRunOutcome(c.install, c.tests);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.reason.utf8_string(), c.reason);
        EXPECT_EQ(outcome.testsWarned, c.testsWarned);
    }
}

}  // namespace
