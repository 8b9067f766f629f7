// The wizard's first page: the greeting, the choice between installing and
// removing the services, and the Test Services button.
#pragma once

#include <wx/wizard.h>

#include "engine/sequence_end.h"

class TestServicesDialog;
class wxBoxSizer;
class wxButton;
class wxRadioBox;
class wxStaticText;

class ChooseActionPage : public wxWizardPageSimple {
  public:
    // Sets fatalEnd (exit code 3) when the service manager cannot be opened.
    explicit ChooseActionPage(wxWizard* wizard);

    // The service manager could not be opened, while the page was built or
    // when it was entered again (the page then ended the wizard's modal run):
    // start-up ends the process with this once the wizard has returned.
    StageEnd fatalEnd;

    wxRadioBox* radioBox = nullptr;  // index 0 install, index 1 uninstall
    wxBoxSizer* sizer = nullptr;
    wxStaticText* welcomeText = nullptr;
    wxButton* testButton = nullptr;            // id 4
    TestServicesDialog* testDialog = nullptr;  // the dialog of the latest run started here

    // The pages that follow: the install page, which leads to the test page
    // or to nothing depending on the choice.
    void SetFollowingPages(wxWizardPageSimple* installPage, wxWizardPage* testPage);

  private:
    void OnPageChanging(wxWizardEvent& event);
    void OnPageChanged(wxWizardEvent& event);
    void OnChoice(wxCommandEvent& event);
    // Runs the tests in a dialog of their own; the button stays disabled
    // while they run, so a running dialog is never replaced.
    void OnTestServices(wxCommandEvent& event);

    // Offers removal and the tests only when TessSvcA is installed. False,
    // with fatalEnd set, when the service manager cannot be opened.
    bool OfferWhatIsInstalled();
    void SetTitleFromSelection();

    wxWizardPageSimple* installPage_ = nullptr;
    wxWizardPage* testPage_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
