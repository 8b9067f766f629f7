// The start of a run's log, once its command line was accepted: the log of
// the previous run deleted, then the banner.
#pragma once

void StartFreshLog();

// The start of a --repair run's log: the banner after the log that is there
// (the install's, which says what the repair mends), so the install's
// lines stay.
void ContinueLog();
