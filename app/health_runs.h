// The health runs of an installed copy, without a window: --verify looks
// and changes nothing (not even the log: its lines go to standard output);
// --repair mends what the checks find, logging as the install does, and
// prints the checks as they stand afterwards. Both end with 0 when every
// check holds, 11 otherwise. The exit code is returned for main to end with.
#pragma once

#include "app/options.h"

int RunHealthCheck(int& argc, wxChar** argv, const HealthRequest& request);
