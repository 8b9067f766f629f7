// The install page.
#include "app/pages/install_service_page.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dialogs/eula_dialog.h"
#include "app/main_frame.h"
#include "app/options.h"
#include "app/pages/cancel_question.h"
#include "app/pages/progress_text.h"
#include "app/pages/wizard_buttons.h"
#include "app/wizard_flow.h"
#include "engine/exit_codes.h"
#include "engine/fatal_ends.h"
#include "engine/install.h"
#include "engine/uninstall.h"

// Runs the install or uninstall sequence from an idle event once the page is visible, then either
// leaves the wizard to the user or moves it on. OnPageChanged resets the flags, OnIdle starts
// RunSequence once per entry, and the sequence reports back through PageForSequence, whose SetDone
// marks completion. A fatal end is stored and closes the wizard's modal loop.
wxBEGIN_EVENT_TABLE(InstallServicePage, wxWizardPageSimple)
    EVT_WIZARD_PAGE_CHANGED(wxID_ANY, InstallServicePage::OnPageChanged)
    EVT_WIZARD_PAGE_CHANGING(wxID_ANY, InstallServicePage::OnPageChanging)
    EVT_WIZARD_CANCEL(wxID_ANY, InstallServicePage::OnCancel)
    EVT_IDLE(InstallServicePage::OnIdle)
wxEND_EVENT_TABLE()

namespace {
// What the sequences ask of this page.
class PageForSequence : public SequencePage {
  public:
    explicit PageForSequence(InstallServicePage& page) : page_(page), buttons_(page.GetParent()) {}

    wxTextCtrl* ProgressText() override { return page_.textCtrl; }
    // The leading :: reaches the free function, which this override of the same name would
    // otherwise hide.
    bool ShowAgreement() override { return ::ShowAgreement(mainFrame, &page_.agreementDialog); }
    void EnableNextAndBack(bool next, bool back) override { buttons_.Enable(next, back); }
    void SetDone() override { page_.done = true; }

  private:
    InstallServicePage& page_;
    WizardButtons buttons_;
};

}  // namespace

InstallServicePage::InstallServicePage(wxWizard* wizard) : wxWizardPageSimple(wizard) {
    sizer = new wxBoxSizer(wxVERTICAL);
    textCtrl = CreateProgressText(this);
    SetSizer(sizer);
    sizer->Fit(this);
}

// Resetting here makes the sequence run again each time the page is entered.
void InstallServicePage::OnPageChanged(wxWizardEvent&) {
    started = false;
    done = false;
    nextPressed_ = false;
}

void InstallServicePage::OnPageChanging(wxWizardEvent&) {}

void InstallServicePage::OnCancel(wxWizardEvent& event) {
    AskBeforeCancelling(event, this);
}

void InstallServicePage::OnIdle(wxIdleEvent& event) {
    // Without a user the page moves on by itself, once; the hidden page of a
    // run without a display included.
    if (done &&
        (mainFrame->runOptions().noDisplay || (mainFrame->runOptions().noPrompts && IsShown()))) {
        return PressNextOnce();
    }
    // Comes after the `done` test because a run without a display hides this page and would return
    // here before pressing Next.
    if (!IsShown() || started) return;
    StageEnd fatal = RunSequence();
    // Nobody can press Back on a hidden wizard: a stopped run ends here, and
    // says so to the calling installer.
    if (!fatal && mainFrame->runOptions().noDisplay && !done) {
        fatal = StoppedRunEnd(installMode, findings);
    }
    if (fatal) return EndWizardWith(*fatal);
    // The idle event that moves a run without a user on.
    if (mainFrame->runOptions().noPrompts) event.RequestMore();
}

StageEnd InstallServicePage::RunSequence() {
    if (mainFrame->runOptions().noDisplay) {
        mainFrame->Show(false);
        textCtrl->Show(false);
        Show(false);
        GetParent()->Show(false);
    }
    // Set before the sequence runs, so an idle event handled meanwhile does not start a second
    // one.
    started = true;
    done = false;
    static_cast<wxWizard*>(GetParent())->SetTitle(InstallPageTitle());
    // Nothing in this method enables the buttons again; the sequence does so through
    // EnableNextAndBack.
    WizardButtons(GetParent()).Enable(false, false);
    PageForSequence page(*this);
    const SequenceOptions options = SequenceOptionsFor(mainFrame->runOptions());
    const SequenceEnd end =
        installMode ? RunInstallSequence(page, options) : RunUninstallSequence(page, options);
    findings = end.findings();
    // Findings are replaced by each run but stages accumulate: runs of three and two stages leave
    // five.
    stages.insert(stages.end(), end.stages().begin(), end.stages().end());
    if (end.fatal()) return end.fatalEnd();
    return std::nullopt;
}

void InstallServicePage::EndWizardWith(const FatalEnd& end) {
    fatalEnd = end;
    wxWizard* wizard = static_cast<wxWizard*>(GetParent());
    // EndModal is valid only for a dialog that is running modally; fatalEnd is kept either way.
    if (wizard->IsModal()) wizard->EndModal(wxID_CANCEL);
}

void InstallServicePage::PressNextOnce() {
    if (nextPressed_) return;
    // Set before the press, so idle events during its handling cannot press again.
    nextPressed_ = true;
    WizardButtons(GetParent()).PressNext();
}
