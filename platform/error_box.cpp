// The error boxes and the switch that turns them off.
#include "platform/error_box.h"

#include <wx/msgdlg.h>

namespace {

bool boxesShown = true;

}  // namespace

void SetErrorBoxesShown(bool shown) { boxesShown = shown; }

bool ErrorBoxesShown() { return boxesShown; }

void ShowErrorBox(const wxString& text) {
    if (boxesShown) wxMessageBox(text, "Message", wxOK | wxCENTRE);
}
