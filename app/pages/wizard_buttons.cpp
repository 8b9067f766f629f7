// The wizard's Next and Back buttons.
#include "app/pages/wizard_buttons.h"

#include <wx/control.h>
#include <wx/event.h>
#include <wx/window.h>

// Looks both buttons up by id once and keeps the pointers, so an object must not outlive the
// wizard's windows.
WizardButtons::WizardButtons(wxWindow* wizard)
    : next(wizard->FindWindow(wxID_FORWARD)), back(wizard->FindWindow(wxID_BACKWARD)) {}

void WizardButtons::Enable(bool nextEnabled, bool backEnabled) {
    if (next) next->Enable(nextEnabled);
    if (back) back->Enable(backEnabled);
}

void WizardButtons::PressNext() {
    // The cast also yields null for a missing button.
    auto* button = dynamic_cast<wxControl*>(next);
    if (!button) return;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->Command(click);
}
