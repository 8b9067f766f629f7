// The stages of the test sequence that are neither datagram exchanges
// (datagram.h) nor the driver check (driver_check.h), in their order. Each
// writes its label and result word; those that can end the run early say so
// in their result.
#pragma once

#include "servicetest/run_state.h"

// Stage 0: the text styles, the banner, "Checking OS"; takes startTick.
void PrepareReport(TestRun& run);
// Stage 1: "Checking TessSvcA service status", "Starting TessSvcA service".
StageResult CheckServiceARunning(TestRun& run);
// Stage 2: "Checking TessSvcA Version".
StageResult CheckServiceAVersion(TestRun& run);
// Stage 3: "Extracting "TessSvcB.exe" to:".
StageResult ExtractServiceBTestCopy(TestRun& run);
// Stage 4: "Checking firewall settings", "Is TessSvcA explicitly allowed?".
void CheckFirewall(TestRun& run);
// Stage 5: "Checking if TessSvcB is running", "Manually stopping TessSvcB".
StageResult StopServiceBBeforehand(TestRun& run);
// Stage 6: "Getting port for TessSvcA".
void GetServiceAPort(TestRun& run);
// Stage 9: "Getting TessSvcB install instance".
void GetServiceBInstance(TestRun& run);
// Stage 12: "Watching for TessSvcB instance change".
void WatchForInstanceChange(TestRun& run);
// Stage 13: "Getting port for TessSvcB".
void GetServiceBPort(TestRun& run);
// Stage 17: "Manually stopping TessSvcB".
StageResult StopServiceBAfterwards(TestRun& run);
// Stage 18: "Removing test TessSvcB file ".
void RemoveServiceBTestCopy(TestRun& run);
// Stage 19: both service logs when a test failed.
void DumpLogsOfFailedRun(TestRun& run);
// Stage 20: the separator and "  Tests finished.".
void FinishReport(TestRun& run);
// Stage 21: the verdict box, unless no-prompts (or no-display).
void ShowVerdict(TestRun& run);
// The verdict's text for the run's flags.
wxString VerdictText(bool testFailed, bool testWarning);
// Stage 22: the host's Copy and OK buttons.
void EnableDialogButtons(TestRun& run);
