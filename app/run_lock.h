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

// Takes the lock for the rest of the process. Returns whether it had to
// wait for another run (see NoteWaitForAnotherRun). A user who may not take
// it (not the administrator) goes on without it: that run ends at the
// administrator check before it changes anything.
bool TakeRunLock(RunLockWait how);

// The line in the fresh log that says this run waited for another.
void NoteWaitForAnotherRun();
