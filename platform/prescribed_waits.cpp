// The sum of the prescribed waits.
#include "platform/prescribed_waits.h"

#include <wx/ffile.h>
#include <wx/utils.h>

namespace {

unsigned long totalMs = 0;  // GUI thread only

}  // namespace

void PrescribedWait(unsigned long milliseconds) {
    wxMilliSleep(milliseconds);
    totalMs += milliseconds;
}

unsigned long PrescribedWaitTotalMs() { return totalMs; }

void ReportPrescribedWaits() {
    wxString path;
    if (!wxGetEnv("TG_PRESCRIBED_WAITS_FILE", &path) || path.empty()) return;
    wxFFile file(path, "w");
    if (file.IsOpened()) file.Write(wxString::Format("%lu\n", totalMs));
}
