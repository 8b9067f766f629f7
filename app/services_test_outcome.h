// The service tests' result as a direct run's end sees it (exit code 10).
#pragma once

#include "engine/run_outcome.h"
#include "servicetest/host.h"

inline ServiceTestsOutcome TestsOutcomeOf(const TestRunResult& result) {
    ServiceTestsOutcome outcome;
    outcome.failed = result.Failed();
    outcome.warned = !result.Failed() && result.testWarning;
    if (!outcome.failed) return outcome;
    outcome.reason = result.end == TestRunEnd::kNormal
                         ? "One or more service tests failed; the test report in the log says "
                           "which."
                         : "The service tests ended early; the test report in the log says where.";
    return outcome;
}
