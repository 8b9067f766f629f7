// The notes of a direct run and its end.
#include "engine/run_outcome.h"

#include <wx/arrstr.h>

#include <cstdlib>

#include "common/log.h"
#include "engine/exit_codes.h"

namespace {

wxArrayString failedInstallSteps;  // in the order they failed
bool serviceTestsFailed = false;
wxString serviceTestReason;

}  // namespace

void NoteFailedInstallStep(const wxString& what) {
    failedInstallSteps.push_back(what);
}

void ClearFailedInstallSteps() {
    failedInstallSteps.clear();
}

void NoteServiceTestOutcome(bool failed, const wxString& why) {
    serviceTestsFailed = failed;
    serviceTestReason = failed ? why : wxString();
}

RunOutcome CurrentRunOutcome() {
    if (!failedInstallSteps.empty()) {
        wxString steps;
        for (const wxString& step : failedInstallSteps) {
            steps += (steps.empty() ? "" : "; ") + step;
        }
        return {kExitInstalledWithFailures, "The services were installed, but " + steps + "."};
    }
    if (serviceTestsFailed) return {kExitTestsFailed, serviceTestReason};
    return {kExitDone, wxString()};
}

void EndDirectRun() {
    const RunOutcome outcome = CurrentRunOutcome();
    if (outcome.exitCode != kExitDone) EndWithReason(outcome.exitCode, outcome.reason);
    exit(kExitDone);
}
