// The waits that the sequences prescribe (the stop polls, the pauses, the
// settling after deletions): each is a sleep of the GUI thread, and their sum
// is kept, so that a benchmark can set a run's wall time against the time the
// run was told to wait.
#pragma once

// Sleeps `milliseconds` and adds them to the run's total.
void PrescribedWait(unsigned long milliseconds);
unsigned long PrescribedWaitTotalMs();

// For tests that prove what a run does across its waits without waiting
// them out: while a stand-in is set, each prescribed wait calls it instead
// of sleeping (the total grows all the same). nullptr restores the sleeps.
using PrescribedWaitStandIn = void (*)(unsigned long milliseconds);
void SetPrescribedWaitStandIn(PrescribedWaitStandIn standIn);

// When the environment variable TG_PRESCRIBED_WAITS_FILE names a file,
// writes the total (milliseconds, one line) into it.
void ReportPrescribedWaits();
