// The test page: runs the service tests after an install and shows their
// report as it happens.
#pragma once

#include <wx/wizard.h>

class wxBoxSizer;
class wxTextCtrl;

class TestServicesPage : public wxWizardPageSimple {
public:
    explicit TestServicesPage(wxWizard* wizard);

    wxBoxSizer* sizer = nullptr;     // vertical, without entries
    wxTextCtrl* textCtrl = nullptr;  // the target of the test report
};
