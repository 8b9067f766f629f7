// The wizard's first page: the greeting, the choice between installing and
// removing the services, and the Test Services button.
#pragma once

#include <wx/wizard.h>

class wxBoxSizer;
class wxButton;
class wxRadioBox;
class wxStaticText;

class ChooseActionPage : public wxWizardPageSimple {
public:
    // Ends the process with exit code 3 when the service manager cannot be
    // opened.
    explicit ChooseActionPage(wxWizard* wizard);

    wxRadioBox* radioBox = nullptr;  // index 0 install, index 1 uninstall
    wxBoxSizer* sizer = nullptr;
    wxStaticText* welcomeText = nullptr;
    wxButton* testButton = nullptr;  // id 4

private:
    void OnPageChanging(wxWizardEvent& event);
    void OnPageChanged(wxWizardEvent& event);
    void OnChoice(wxCommandEvent& event);

    // Offers removal and the tests only when TessSvcA is installed.
    void OfferWhatIsInstalled();
    void SetTitleFromSelection();

    wxDECLARE_EVENT_TABLE();
};
