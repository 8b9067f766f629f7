// One setup run at a time on a machine: every run that changes the machine
// holds one machine-wide lock (a named mutex in the global namespace) from
// before its log is started until it ends, so that an install and an
// uninstall, or two installs, never interleave their stages nor delete each
// other's log.
#pragma once

// How a run that finds the lock held goes on.
enum class RunLockWait {
    kEndAtOnce,  // without a display: end with kExitAnotherRun and one line
    kWait,       // with one: wait for the other run to end, the GUI alive
};

// What taking the lock came to.
enum class RunLock {
    kTaken,             // at once (or not at all, see TakeRunLock)
    kTakenAfterWait,    // after another run ended (see NoteWaitForAnotherRun)
    kHeldByAnotherRun,  // kEndAtOnce, and another run holds it: see EndForAnotherRun
};

// Takes the lock for the rest of the process. A user who may not take it
// (not the administrator) goes on without it: that run ends at the
// administrator check before it changes anything.
RunLock TakeRunLock(RunLockWait how);

// The end of a run that found the lock held: one line on standard error and
// the report (the log is the other run's); returns kExitAnotherRun.
int EndForAnotherRun();

// The line in the fresh log that says this run waited for another.
void NoteWaitForAnotherRun();
