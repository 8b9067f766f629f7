// The install page: runs the install or the uninstall sequence and shows its
// progress as it happens.
#pragma once

#include <wx/wizard.h>

class wxBoxSizer;
class wxTextCtrl;

class InstallServicePage : public wxWizardPageSimple {
public:
    explicit InstallServicePage(wxWizard* wizard);

    wxBoxSizer* sizer = nullptr;      // vertical, without entries
    wxTextCtrl* textCtrl = nullptr;   // the target of the sequences' progress text
};
