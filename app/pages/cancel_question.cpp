// The cancel question of the progress pages.
#include "app/pages/cancel_question.h"

#include <wx/msgdlg.h>
#include <wx/wizard.h>

void AskBeforeCancelling(wxWizardEvent& event, wxWindow* page) {
    if (wxMessageBox("Do you really want to cancel?", "Question", wxYES_NO | wxICON_QUESTION,
                     page) != wxYES) {
        event.Veto();
    }
}
