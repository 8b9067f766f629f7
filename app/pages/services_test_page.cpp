// The test page.
#include "app/pages/services_test_page.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dialogs/services_test_dialog.h"
#include "app/main_frame.h"
#include "app/pages/cancel_question.h"
#include "app/pages/progress_text.h"
#include "app/pages/wizard_buttons.h"
#include "app/services_test_outcome.h"
#include "app/wizard_flow.h"

// Runs the service tests from the first idle event after the page becomes visible and writes their
// report into its own text area. OnPageChanged clears the flags, so entering again repeats the
// tests. RunTests borrows a hidden TestServicesDialog to do the work and keeps its outcome and
// stages; with noPrompts, a later idle event presses Finish once.
wxBEGIN_EVENT_TABLE(TestServicesPage, wxWizardPageSimple)
    EVT_WIZARD_PAGE_CHANGED(wxID_ANY, TestServicesPage::OnPageChanged)
    EVT_WIZARD_PAGE_CHANGING(wxID_ANY, TestServicesPage::OnPageChanging)
    EVT_WIZARD_CANCEL(wxID_ANY, TestServicesPage::OnCancel)
    EVT_IDLE(TestServicesPage::OnIdle)
wxEND_EVENT_TABLE()

TestServicesPage::TestServicesPage(wxWizard* wizard) : wxWizardPageSimple(wizard) {
    sizer = new wxBoxSizer(wxVERTICAL);
    textCtrl = CreateProgressText(this);
    SetSizer(sizer);
    sizer->Fit(this);
}

void TestServicesPage::OnPageChanged(wxWizardEvent&) {
    started = false;
    done = false;
    finishPressed_ = false;
}

void TestServicesPage::OnPageChanging(wxWizardEvent&) {}

void TestServicesPage::OnCancel(wxWizardEvent& event) {
    AskBeforeCancelling(event, this);
}

void TestServicesPage::OnIdle(wxIdleEvent& event) {
    // The test page is always the last: Next is the wizard's Finish.
    if (mainFrame->runOptions().noPrompts && IsShown() && done) {
        if (!finishPressed_) {
            finishPressed_ = true;
            WizardButtons(GetParent()).PressNext();
        }
        return;
    }
    // `started` keeps idle events that arrive during or after the tests from running them again.
    if (!IsShown() || started) return;
    RunTests();
    // The idle event that presses Finish.
    if (mainFrame->runOptions().noPrompts) event.RequestMore();
}

void TestServicesPage::RunTests() {
    started = true;
    done = false;
    static_cast<wxWizard*>(GetParent())->SetTitle(TestPageTitle());
    // A new hidden dialog for each run; earlier ones stay.
    testDialog = new TestServicesDialog(mainFrame);
    // Set before RunTests so that the report goes to this page from its first line.
    testDialog->reportTarget = textCtrl;
    WizardButtons buttons(GetParent());
    buttons.Enable(false, false);
    const TestRunResult result = testDialog->RunTests();
    outcome = TestsOutcomeOf(result);
    // Appended, while `outcome` holds just the latest run.
    stages.insert(stages.end(), result.stages.begin(), result.stages.end());
    // Whatever the outcome, the tests never block the wizard.
    WizardButtons(GetParent()).Enable(true, true);
    // Set after the buttons are enabled, so OnIdle does not press Finish while it is still
    // disabled.
    done = true;
}
