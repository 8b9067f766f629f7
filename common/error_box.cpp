// The error boxes and the switch that turns them off.
#include "common/error_box.h"

#include <wx/msgdlg.h>

namespace {

bool boxesShown = true;
// While this is null, a text that arrives with boxes off is dropped.
void (*suppressedBoxSink)(const wxString&) = nullptr;

}  // namespace

void SetErrorBoxesShown(bool shown) {
    boxesShown = shown;
}

bool ErrorBoxesShown() {
    return boxesShown;
}

void ShowErrorBox(const wxString& text) {
    if (boxesShown) {
        // The call returns only once the box is dismissed, so an unattended run that left boxes on
        // would wait here.
        wxMessageBox(text, "Message", wxOK | wxCENTRE);
    } else if (suppressedBoxSink) {
        suppressedBoxSink(text);
    }
}

void SetSuppressedBoxSink(void (*sink)(const wxString& text)) {
    suppressedBoxSink = sink;
}
