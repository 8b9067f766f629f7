// The progress pages' answer to the wizard's cancel request (its Cancel
// button, or closing its window): a question, and a veto unless the answer is
// yes. A confirmed cancel is consumed here, so the first page's warnings do
// not follow; the running work is not interrupted.
#pragma once

class wxWindow;
class wxWizardEvent;

void AskBeforeCancelling(wxWizardEvent& event, wxWindow* page);
