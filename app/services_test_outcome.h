// The service tests' result as a direct run's end sees it (exit code 10).
#pragma once

#include "app/report_session.h"
#include "engine/run_outcome.h"
#include "servicetest/host.h"

inline void NoteServiceTestOutcome(const TestRunResult& result) {
    if (!result.Failed() && result.testWarning) NoteTestsWarned();
    NoteServiceTestOutcome(result.Failed(),
                           result.end == TestRunEnd::kNormal
                               ? "One or more service tests failed; the test report in the log "
                                 "says which."
                               : "The service tests ended early; the test report in the log says "
                                 "where.");
}
