// The process's ends with a run's outcome.
#include "app/process_end.h"

#include <cstdlib>

#include "app/report_session.h"
#include "common/log.h"
#include "engine/run_outcome.h"

void EndProcess(const FatalEnd& end) {
    WriteFatalReason(end.reason);
    FinishRunReport(end.exitCode);
    exit(end.exitCode);
}

void EndDirectRun() {
    const RunOutcome outcome = CurrentRunOutcome();
    if (outcome.exitCode != kExitDone) EndProcess({outcome.exitCode, outcome.reason});
    FinishRunReport(kExitDone);
    exit(kExitDone);
}
