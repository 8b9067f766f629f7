// The test page.
#include "app/pages/test_services_page.h"

#include <wx/sizer.h>

#include "app/pages/progress_text.h"

// Gives the page a vertical sizer, which it owns from SetSizer on, and the report's text control.
TestServicesPage::TestServicesPage(wxWizard* wizard) : wxWizardPageSimple(wizard) {
    sizer = new wxBoxSizer(wxVERTICAL);
    textCtrl = CreateProgressText(this);
    SetSizer(sizer);
    sizer->Fit(this);
}
