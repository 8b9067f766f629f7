// The wizard's button keys on Windows: Alt+letter reaches the wizard's own
// buttons before a page's dialog handling can drop it.
#include <wx/button.h>

#include "app/wizard_keys.h"

namespace {

// The letter that `label` marks with '&', upper case; 0 when none.
wxChar MarkedLetter(const wxString& label) {
    const int mark = label.Find('&');
    if (mark == wxNOT_FOUND || static_cast<size_t>(mark) + 1 >= label.length()) return 0;
    return static_cast<wxChar>(wxToupper(label[mark + 1]));
}

// The wizard's own shown and enabled button that carries `letter`.
wxButton* ButtonWithLetter(wxWizard* wizard, int letter) {
    for (wxWindow* child : wizard->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button && button->IsShown() && button->IsEnabled() &&
            MarkedLetter(button->GetLabel()) == static_cast<wxChar>(wxToupper(letter))) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

void LetWizardButtonsTakeTheirKeys(wxWizard* wizard) {
    wizard->Bind(wxEVT_CHAR_HOOK, [wizard](wxKeyEvent& event) {
        wxButton* button = event.GetModifiers() == wxMOD_ALT
                               ? ButtonWithLetter(wizard, event.GetKeyCode())
                               : nullptr;
        if (!button) return event.Skip();
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->Command(click);
    });
}
