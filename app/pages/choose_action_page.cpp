// The choose-action page.
#include "app/pages/choose_action_page.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/dialogs/services_test_dialog.h"
#include "app/main_frame.h"
#include "app/manager_unreachable.h"
#include "app/options.h"
#include "app/wizard_flow.h"
#include "common/components.h"
#include "platform/service_control.h"

namespace {

constexpr int kTestButtonId = 4;
constexpr int kInstallChoice = 0;
constexpr int kUninstallChoice = 1;

}  // namespace

wxBEGIN_EVENT_TABLE(ChooseActionPage, wxWizardPageSimple)
    EVT_WIZARD_PAGE_CHANGING(wxID_ANY, ChooseActionPage::OnPageChanging)
    EVT_WIZARD_PAGE_CHANGED(wxID_ANY, ChooseActionPage::OnPageChanged)
    EVT_BUTTON(kTestButtonId, ChooseActionPage::OnTestServices)
    EVT_RADIOBOX(wxID_ANY, ChooseActionPage::OnChoice)
wxEND_EVENT_TABLE()

ChooseActionPage::ChooseActionPage(wxWizard* wizard) : wxWizardPageSimple(wizard) {
    const wxString choices[] = {"Install/Re-Install Tessaguard Service",
                                "Un-Install/Remove Tessaguard Service"};
    radioBox = new wxRadioBox(this, wxID_ANY, "", wxPoint(5, 5), wxDefaultSize, 2, choices, 1,
                              wxRA_SPECIFY_COLS, wxDefaultValidator, "radioBox");
    radioBox->SetSelection(kInstallChoice);
    testButton = new wxButton(this, kTestButtonId, "&Test Services", wxPoint(210, 350),
                              wxDefaultSize, 0, wxDefaultValidator, "button");
    OfferWhatIsInstalled();

    welcomeText = new wxStaticText(
        this, wxID_ANY,
        "\n\nThis program will help you install or un-install the Tessaguard Anti-cheat "
        "service.\n\nPlease make your selection and then click \"Next\" to continue.\n",
        wxPoint(5, 15), wxDefaultSize, 0, "staticText");
    sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(welcomeText, 0, wxALL, 5);
    sizer->Add(radioBox, 0, wxALL, 25);
    sizer->Add(testButton, 0, wxALIGN_CENTER, 1);
    SetSizer(sizer);
    sizer->Fit(this);
}

bool ChooseActionPage::OfferWhatIsInstalled() {
    SC_HANDLE manager = OpenServiceManager();
    if (!manager) {
        fatalEnd = UnreachableServiceManager(this);
        return false;
    }
    const bool installed = IsServiceInstalled(manager, components::kServiceA);
    radioBox->Enable(kUninstallChoice, installed);
    testButton->Enable(installed);
    CloseServiceHandle(manager);
    return true;
}

void ChooseActionPage::SetTitleFromSelection() {
    static_cast<wxWizard*>(GetParent())
        ->SetTitle(WizardTitle(radioBox->GetSelection() == kInstallChoice ? "Step 1 of 3"
                                                                          : "Step 1 of 2"));
}

void ChooseActionPage::OnPageChanged(wxWizardEvent&) {
    // The title follows the choice made before, even though the choice is
    // reset to install below.
    SetTitleFromSelection();
    if (!OfferWhatIsInstalled()) {
        // No cancel: nothing more is asked or shown on the way out.
        wxWizard* wizard = static_cast<wxWizard*>(GetParent());
        if (wizard->IsModal()) wizard->EndModal(wxID_CANCEL);
        return;
    }
    radioBox->SetSelection(kInstallChoice);
}

void ChooseActionPage::OnChoice(wxCommandEvent&) {
    SetTitleFromSelection();
}

void ChooseActionPage::SetFollowingPages(wxWizardPageSimple* installPage, wxWizardPage* testPage) {
    installPage_ = installPage;
    testPage_ = testPage;
}

void ChooseActionPage::OnTestServices(wxCommandEvent&) {
    if (testDialog) testDialog->Destroy();
    // A child of the wizard, centred on it rather than at the screen's
    // corner, and modal over it once its run is over (below).
    testDialog = new TestServicesDialog(GetParent());
    testDialog->CentreOnParent();
    testDialog->Show(true);
    testButton->Enable(false);
    testDialog->RunTests();
    testButton->Enable(true);
    // The toolkit gives input only to the innermost modal window, and the
    // wizard runs modally: once the report is complete, the dialog becomes
    // that window (on top of the wizard) until it is closed, so that Copy,
    // OK, Escape and selecting the report's text work. A run that closed
    // its dialog leaves nothing to show.
    if (testDialog->IsShown()) {
        testDialog->Raise();
        testDialog->ShowModal();
    }
}

void ChooseActionPage::OnPageChanging(wxWizardEvent& event) {
    if (radioBox->GetSelection() == kUninstallChoice) {
        installMode = false;
        installPage_->SetNext(nullptr);
    } else {
        installMode = true;
        installPage_->SetNext(mainFrame->runOptions().skipTests ? nullptr : testPage_);
    }
    if (!installMode && !mainFrame->runOptions().uninstall) {
        const int answer =
            wxMessageBox("Are you sure you want to un-install the Tessaguard Service?",
                         "Un-Install Tessaguard Service", wxYES_NO | wxICON_QUESTION);
        if (answer == wxNO) event.Veto();
    }
}
