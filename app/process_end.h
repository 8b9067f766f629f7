// The end of the process with what a run came to. The sequences return how
// they ended; the shell ends the process here, once, at the top of the run.
#pragma once

#include "engine/sequence_end.h"

// "tgsvc: <reason>" on standard error and the reason at the end of the log
// (common/log's WriteFatalReason), then the process ends with the end's exit
// code. The box, where there is one, has been shown.
[[noreturn]] void EndProcess(const FatalEnd& end);

// The end of a direct run (-i or -u) whose sequences are over: 0 when
// everything worked, else 9 or 10 with their reason (engine/run_outcome).
[[noreturn]] void EndDirectRun();
