// The start of a run's log, once its command line was accepted: the log of
// the previous run deleted, then the banner.
#pragma once

void StartFreshLog();
