// The install page: runs the install or the uninstall sequence and shows its
// progress as it happens.
#pragma once

#include <wx/wizard.h>

#include "engine/sequence_end.h"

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
    // The fatal end of the page's run (a stopped run without a display
    // included): the page ended the wizard's modal run with it, for start-up
    // to end the process once the wizard has returned.
    StageEnd fatalEnd;
    // What the latest run of the install sequence found, for a direct run's
    // exit code (empty after an uninstall).
    InstallFindings findings;
    // The stages that the page's runs of the sequence showed, in order.
    StageRecords stages;

  private:
    void OnPageChanged(wxWizardEvent& event);
    void OnPageChanging(wxWizardEvent& event);
    void OnCancel(wxWizardEvent& event);
    void OnIdle(wxIdleEvent& event);

    // Runs the sequence of the mode and returns its fatal end, if any.
    StageEnd RunSequence();
    // Keeps `end` and ends the wizard's modal run, which the page's idle
    // handler runs inside (no cancel: nothing is asked or shown on the way).
    void EndWizardWith(const FatalEnd& end);
    // Next, or Finish on the last page: once each time the page is entered.
    void PressNextOnce();

    bool nextPressed_ = false;  // the page has pressed Next once since it was entered

    wxDECLARE_EVENT_TABLE();
};
