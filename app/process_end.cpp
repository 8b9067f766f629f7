// A run's end with its outcome.
#include "app/process_end.h"

#include <utility>

#include "app/report_session.h"
#include "common/log.h"

// Turns how a run ended into its exit code, writing the report first; a failed direct run goes
// through EndRun, so its reason is logged too.
int EndRun(const FatalEnd& end, StageRecords stages) {
    // Changes only this call's own copy of the stages.
    AddLineToLastStage(stages, WriteFatalReason(end.reason));
    FinishRunReport(end.exitCode, stages);
    return end.exitCode;
}

int EndDirectRun(const RunOutcome& outcome, StageRecords stages) {
    if (outcome.exitCode != kExitDone) {
        return EndRun({outcome.exitCode, outcome.reason}, std::move(stages));
    }
    FinishRunReport(kExitDone, stages, outcome.testsWarned);
    return kExitDone;
}
