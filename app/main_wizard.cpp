// The wizard, its pages' chaining and its three modes.
#include "app/main_wizard.h"

#include <wx/button.h>
#include <wx/msgdlg.h>

#include "app/icon.h"
#include "app/main_frame.h"
#include "app/options.h"
#include "app/pages/choose_action_page.h"
#include "app/pages/install_service_page.h"
#include "app/pages/services_test_page.h"
#include "app/wizard_keys.h"
#include "common/shared_texts.h"
#include "engine/exit_codes.h"
#include "engine/fatal_ends.h"
#include "platform/process.h"
#include "site_settings.h"

MainWizard::MainWizard(wxFrame* parent)
    : wxWizard(parent, wxID_ANY, "Tessaguard Service Setup", ProgramBitmap(), wxDefaultPosition,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // Wizard events that no page consumed go on to the frame (its cancel
    // handler); a dialog would otherwise stop them.
    SetExtraStyle(GetExtraStyle() & ~wxWS_EX_BLOCK_EVENTS);
    LetWizardButtonsTakeTheirKeys(this);
}

bool MainWizard::Show(bool show) {
    if (mainFrame && mainFrame->runOptions().noDisplay) return false;
    return wxWizard::Show(show);
}

StageEnd MainWizard::Run() {
    if (!IsUserAdmin()) return RefuseNonAdministrator();
    if (StageEnd fatal = CreatePages()) return fatal;
    LinkPages();
    SetPageSize(wxSize(430, 300));
    if (mainFrame->runOptions().install) {
        RunDirect(true);
        return PagesEnd();
    }
    if (mainFrame->runOptions().uninstall) {
        RunDirect(false);
        return PagesEnd();
    }
    RunWizard(chooseActionPage);
    if (StageEnd fatal = PagesEnd()) return fatal;
    Destroy();
    return std::nullopt;
}

RunOutcome MainWizard::Outcome() const {
    return DirectRunOutcome(installServicePage->findings, testServicesPage->outcome);
}

StageRecords MainWizard::Stages() const {
    StageRecords stages;
    if (installServicePage) stages = installServicePage->stages;
    if (testServicesPage) {
        stages.insert(stages.end(), testServicesPage->stages.begin(),
                      testServicesPage->stages.end());
    }
    return stages;
}

StageEnd MainWizard::PagesEnd() const {
    if (fatalEnd) return fatalEnd;
    if (chooseActionPage->fatalEnd) return chooseActionPage->fatalEnd;
    return installServicePage->fatalEnd;
}

FatalEnd MainWizard::RefuseNonAdministrator() {
    if (!mainFrame->runOptions().noDisplay) {
        wxMessageBox(texts::NotAdministratorBox(), "Message", wxOK | wxCENTRE);
    }
    Close(true);
    return NonAdministratorEnd();
}

StageEnd MainWizard::CreatePages() {
    // The first page asks the service manager while it is built; when it
    // cannot be opened, the run ends there with exit code 3.
    chooseActionPage = new ChooseActionPage(this);
    if (chooseActionPage->fatalEnd) return chooseActionPage->fatalEnd;
    installServicePage = new InstallServicePage(this);
    testServicesPage = new TestServicesPage(this);
    return std::nullopt;
}

void MainWizard::LinkPages() {
    chooseActionPage->SetNext(installServicePage);
    chooseActionPage->SetFollowingPages(installServicePage, testServicesPage);
    installServicePage->SetPrev(chooseActionPage);
    if (mainFrame->runOptions().skipTests) {
        installServicePage->SetNext(nullptr);
        testServicesPage->SetPrev(nullptr);
    } else {
        // Back from the tests leads to the choice, not to the install page.
        installServicePage->SetNext(testServicesPage);
        testServicesPage->SetPrev(chooseActionPage);
    }
    testServicesPage->SetNext(nullptr);
}

void MainWizard::RunDirect(bool install) {
    installMode = install;
    if (wxWindow* back = FindWindow(wxID_BACKWARD)) {
        back->Enable(false);
        back->Show(false);
    }
    if (mainFrame->runOptions().noPrompts) {
        if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->Enable(false);
    }
    installServicePage->SetPrev(nullptr);
    if (!install) installServicePage->SetNext(nullptr);
    RunWizard(installServicePage);
}
