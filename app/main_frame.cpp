// The hidden main frame and its handler for a cancel on the first page.
#include "app/main_frame.h"

#include <wx/msgdlg.h>

#include "app/main_wizard.h"
#include "app/manager_unreachable.h"
#include "common/components.h"
#include "platform/service_control.h"

MainFrame* mainFrame = nullptr;

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_WIZARD_CANCEL(wxID_ANY, MainFrame::OnWizardCancel)
wxEND_EVENT_TABLE()

MainFrame::MainFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE, "frame") {
    wizard = new MainWizard(this);
    wizard->Show(false);
    wizard->SetTitle(WizardTitle("Step 1 of 3"));
}

void MainFrame::OnWizardCancel(wxWizardEvent& event) {
    // A wizard closed before any page was shown (the administrator check)
    // was not cancelled by the user.
    if (!event.GetPage()) return;
    // Only in wizard mode, where noDisplay cannot be set.
    if (installMode) {
        SC_HANDLE manager = OpenServiceManager();
        if (!manager) {
            // The wizard's modal run ends with the cancel; start-up ends the
            // run with this once it has returned.
            wizard->fatalEnd = UnreachableServiceManager(nullptr);
            return;
        }
        if (!IsServiceInstalled(manager, components::kServiceA)) {
            wxMessageBox(
                "Installation canceled.\n\n  WARNING: The service was *NOT* installed.  "
                "Tessaguard will not operate correctly without this service.",
                "Installation Canceled", wxOK | wxCENTRE);
        }
        CloseServiceHandle(manager);
    } else {
        wxMessageBox("Uninstall canceled.\n\n  WARNING: The service was *NOT* completely removed.",
                     "Uninstall Canceled", wxOK | wxCENTRE);
    }
    // Not vetoed: the wizard ends its run with wxID_CANCEL.
}
