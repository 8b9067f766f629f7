// The kernel driver check (stage 15 of the test sequence). The first pass
// stops and deletes a TessSvcK driver entry that is there; where the machine
// can load the driver (driver_loading.h), the second half writes a fresh copy
// of the driver, asks TessSvcB to load it, waits for the entry to appear,
// stops it and deletes it again. The copy stays in the user's application-data
// directory.
#pragma once

#include "servicetest/run_state.h"

// The whole check: kContinue or kForcedClose.
StageResult CheckKernelDriver(TestRun& run);

// The first pass: "Checking TessSvcK driver status", "Stopping TessSvcK",
// "Deleting TessSvcK" and the recheck.
StageResult RemoveExistingDriver(TestRun& run);

// The copy, the load request and the second pass.
StageResult ReloadDriverThroughServiceB(TestRun& run);
