// The end of a run with what it came to. The sequences and the tests return
// how they ended; the shell turns that into the exit code here, and main
// returns it: the process has that one end.
#pragma once

#include "common/stage_record.h"
#include "engine/run_outcome.h"
#include "engine/sequence_end.h"

// "tgsvc: <reason>" on standard error and the reason at the end of the log
// (common/log's WriteFatalReason), the report written with `stages`, the
// stages the run's sequences returned (the reason's log line added to the
// last, as the log shows it); returns the end's exit code. The box, where
// there is one, has been shown.
int EndRun(const FatalEnd& end, StageRecords stages = {});

// The end of a direct run (-i or -u) whose sequences are over: the report
// written with their `stages`, and 0 returned when everything worked, else
// 9 or 10 after their reason (engine/run_outcome).
int EndDirectRun(const RunOutcome& outcome, StageRecords stages);
