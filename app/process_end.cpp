// The process's ends with a run's outcome.
#include "app/process_end.h"

#include <cstdlib>

#include "common/log.h"
#include "engine/run_outcome.h"

void EndProcess(const FatalEnd& end) {
    WriteFatalReason(end.reason);
    exit(end.exitCode);
}

void EndDirectRun() {
    const RunOutcome outcome = CurrentRunOutcome();
    if (outcome.exitCode != kExitDone) EndProcess({outcome.exitCode, outcome.reason});
    exit(kExitDone);
}
