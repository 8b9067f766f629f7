// The notes of a direct run and the outcome they add up to.
#include "engine/run_outcome.h"

#include <wx/arrstr.h>

#include "engine/exit_codes.h"

namespace {

wxArrayString failedInstallSteps;  // in the order they failed
bool serviceTestsFailed = false;
bool serviceNotAuthentic = false;
wxString serviceTestReason;

}  // namespace

void NoteFailedInstallStep(const wxString& what) {
    failedInstallSteps.push_back(what);
}

void ClearFailedInstallSteps() {
    failedInstallSteps.clear();
    serviceNotAuthentic = false;
}

void NoteServiceNotAuthentic() {
    serviceNotAuthentic = true;
}

bool ServiceWasNotAuthentic() {
    return serviceNotAuthentic;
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
