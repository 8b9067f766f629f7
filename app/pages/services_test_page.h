// The test page: runs the service tests after an install and shows their
// report as it happens.
#pragma once

#include <wx/wizard.h>

#include "common/stage_record.h"
#include "engine/run_outcome.h"

class TestServicesDialog;
class wxBoxSizer;
class wxTextCtrl;

class TestServicesPage : public wxWizardPageSimple {
  public:
    explicit TestServicesPage(wxWizard* wizard);

    wxBoxSizer* sizer = nullptr;               // vertical, without entries
    wxTextCtrl* textCtrl = nullptr;            // the target of the test report
    TestServicesDialog* testDialog = nullptr;  // the hidden dialog of the latest run
    bool started = false;                      // the tests have started since the page was entered
    bool done = false;                         // the tests have ended since the page was entered
    // The outcome of the latest run of the tests, for a direct run's exit
    // code (none failed while none ran).
    ServiceTestsOutcome outcome;
    // The stages that the page's runs of the tests showed, in order.
    StageRecords stages;

  private:
    void OnPageChanged(wxWizardEvent& event);
    void OnPageChanging(wxWizardEvent& event);
    void OnCancel(wxWizardEvent& event);
    void OnIdle(wxIdleEvent& event);

    void RunTests();

    bool finishPressed_ = false;  // Finish was pressed once since the page was entered

    wxDECLARE_EVENT_TABLE();
};
