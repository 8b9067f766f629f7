// The install page: runs the install or the uninstall sequence and shows its
// progress as it happens.
#pragma once

#include <wx/wizard.h>

class EULADialog;
class wxBoxSizer;
class wxTextCtrl;

class InstallServicePage : public wxWizardPageSimple {
public:
    explicit InstallServicePage(wxWizard* wizard);

    wxBoxSizer* sizer = nullptr;            // vertical, without entries
    wxTextCtrl* textCtrl = nullptr;         // the target of the sequences' progress text
    EULADialog* agreementDialog = nullptr;  // the agreement while it is shown
    bool started = false;                   // the work has started since the page was entered
    bool done = false;                      // the work has completed since the page was entered

private:
    void OnPageChanged(wxWizardEvent& event);
    void OnPageChanging(wxWizardEvent& event);
    void OnCancel(wxWizardEvent& event);
    void OnIdle(wxIdleEvent& event);

    void RunSequence();
    // Next, or Finish on the last page: once each time the page is entered.
    void PressNextOnce();

    bool nextPressed_ = false;  // the page has pressed Next once since it was entered

    wxDECLARE_EVENT_TABLE();
};
