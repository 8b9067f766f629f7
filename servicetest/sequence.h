// The service test sequence: stages 0 to 22 over the installed services,
// written stage by stage into the host's report target and the program's
// log, ending with a verdict. It runs on the GUI thread; its waits let the
// GUI handle events.
#pragma once

#include "servicetest/host.h"

// Runs the whole sequence once. `tally`, when given, adds up the waits that
// the run prescribed (for the benchmark).
TestRunResult RunServiceTests(TestHost& host, const TestOptions& options,
                              WaitTally* tally = nullptr);
