// The install page.
#include "app/pages/install_service_page.h"

#include <wx/sizer.h>

#include "app/pages/progress_text.h"

InstallServicePage::InstallServicePage(wxWizard* wizard) : wxWizardPageSimple(wizard) {
    sizer = new wxBoxSizer(wxVERTICAL);
    textCtrl = CreateProgressText(this);
    SetSizer(sizer);
    sizer->Fit(this);
}
