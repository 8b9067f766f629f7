// A run's end with its outcome.
#include "app/process_end.h"

#include "app/report_session.h"
#include "common/log.h"

int EndRun(const FatalEnd& end) {
    WriteFatalReason(end.reason);
    FinishRunReport(end.exitCode);
    return end.exitCode;
}

int EndDirectRun(const RunOutcome& outcome) {
    if (outcome.exitCode != kExitDone) return EndRun({outcome.exitCode, outcome.reason});
    FinishRunReport(kExitDone, {}, outcome.testsWarned);
    return kExitDone;
}
