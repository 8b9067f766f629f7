// The sum of the prescribed waits.
#include "platform/prescribed_waits.h"

#include <wx/ffile.h>
#include <wx/utils.h>

namespace {

unsigned long totalMs = 0;  // GUI thread only
PrescribedWaitStandIn standInForSleep = nullptr;

}  // namespace

void PrescribedWait(unsigned long milliseconds) {
    if (standInForSleep) {
        standInForSleep(milliseconds);
    } else {
        wxMilliSleep(milliseconds);
    }
    totalMs += milliseconds;
}

void SetPrescribedWaitStandIn(PrescribedWaitStandIn standIn) {
    standInForSleep = standIn;
}

unsigned long PrescribedWaitTotalMs() {
    return totalMs;
}

void ReportPrescribedWaits() {
    wxString path;
    if (!wxGetEnv("TG_PRESCRIBED_WAITS_FILE", &path) || path.empty()) return;
    // Mode "w" replaces what an earlier run wrote; a file that does not open leaves the total
    // unreported.
    wxFFile file(path, "w");
    if (file.IsOpened()) file.Write(wxString::Format("%lu\n", totalMs));
}
