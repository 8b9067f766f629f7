// The install page.
#include "app/pages/install_service_page.h"

#include <wx/cmdline.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "app/dialogs/eula_dialog.h"
#include "app/exit_codes.h"
#include "app/main_frame.h"
#include "app/main_wizard.h"
#include "app/options.h"
#include "app/pages/progress_text.h"
#include "app/pages/wizard_buttons.h"
#include "engine/install.h"
#include "engine/uninstall.h"

wxBEGIN_EVENT_TABLE(InstallServicePage, wxWizardPageSimple)
    EVT_WIZARD_PAGE_CHANGED(wxID_ANY, InstallServicePage::OnPageChanged)
    EVT_WIZARD_PAGE_CHANGING(wxID_ANY, InstallServicePage::OnPageChanging)
    EVT_IDLE(InstallServicePage::OnIdle)
wxEND_EVENT_TABLE()

namespace {

// What the sequences ask of this page.
class PageForSequence : public SequencePage {
public:
    explicit PageForSequence(InstallServicePage& page)
        : page_(page), buttons_(page.GetParent()) {}

    wxTextCtrl* ProgressText() override { return page_.textCtrl; }
    void ShowAgreement() override { ::ShowAgreement(mainFrame, &page_.agreementDialog); }
    void EnableNextAndBack(bool next, bool back) override { buttons_.Enable(next, back); }
    void SetDone() override { page_.done = true; }
    void SetUninstallerPath(const std::string& path) override {
        mainFrame->uninstallerPath = wxString::FromUTF8(path);
    }

private:
    InstallServicePage& page_;
    WizardButtons buttons_;
};

SequenceOptions OptionsForSequence() {
    const MainFrame& frame = *mainFrame;
    SequenceOptions options;
    options.noDisplay = frame.noDisplay;
    options.noErrorsTga = frame.noErrorsTga;
    options.installDlls = frame.installDlls;
    options.installNoOverwrite = frame.installNoOverwrite;
    options.installDllsPath = frame.installDllsPath.utf8_string();
    options.showAgreement =
        !cmdLineParser->Found("i-accept-the-tg-eula") && !cmdLineParser->Found("u");
    options.uninstallSwitch = cmdLineParser->Found("u");
    options.noUninstall = cmdLineParser->Found("no-uninstall");
    wxString uninstallerPath;
    if (cmdLineParser->Found("uninstaller-path", &uninstallerPath)) {
        options.uninstallerPathOption = uninstallerPath.utf8_string();
    }
    return options;
}

}  // namespace

InstallServicePage::InstallServicePage(wxWizard* wizard) : wxWizardPageSimple(wizard) {
    sizer = new wxBoxSizer(wxVERTICAL);
    textCtrl = CreateProgressText(this);
    SetSizer(sizer);
    sizer->Fit(this);
}

void InstallServicePage::OnPageChanged(wxWizardEvent&) {
    started = false;
    done = false;
    nextPressed_ = false;
}

void InstallServicePage::OnPageChanging(wxWizardEvent&) {}

void InstallServicePage::OnIdle(wxIdleEvent& event) {
    if (done) {
        if (mainFrame->noDisplay) return AdvanceHiddenRun();
        if (mainFrame->noPrompts && IsShown() && !nextPressed_) {
            nextPressed_ = true;
            WizardButtons(GetParent()).PressNext();
            return;
        }
    }
    if (!IsShown() || started) return;
    RunSequence();
    if (!mainFrame->noDisplay) return;
    // Nobody can press Back on a hidden wizard: a stopped run ends here, and
    // says so to the calling installer.
    if (!done) exit(kExitRunStopped);
    // Ask for the idle event that moves the hidden run on.
    event.RequestMore();
}

void InstallServicePage::RunSequence() {
    if (mainFrame->noDisplay) {
        mainFrame->Show(false);
        textCtrl->Show(false);
        Show(false);
        GetParent()->Show(false);
    }
    started = true;
    done = false;
    static_cast<wxWizard*>(GetParent())->SetTitle(InstallPageTitle());
    WizardButtons(GetParent()).Enable(false, false);
    PageForSequence page(*this);
    const SequenceOptions options = OptionsForSequence();
    if (installMode) {
        RunInstallSequence(page, options);
    } else {
        RunUninstallSequence(page, options);
    }
}

void InstallServicePage::AdvanceHiddenRun() {
    if (nextPressed_) return;
    nextPressed_ = true;
    auto* wizard = static_cast<wxWizard*>(GetParent());
    if (!GetNext()) {
        // The last page: Next is Finish.
        WizardButtons(wizard).PressNext();
        return;
    }
    // The tests do not yet run without a display: the run ends after the
    // install, as it would with "skip-tests".
    wizard->EndModal(wxID_OK);
}
