// Start-up of a run with windows: the order in which the program builds its
// windows, reads its command line, starts its log and runs the wizard.
#include "app/setup_app.h"

#include <wx/icon.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/utils.h>

#include "app/icon.h"
#include "app/library_log.h"
#include "app/log_start.h"
#include "app/main_frame.h"
#include "app/main_wizard.h"
#include "app/options.h"
#include "app/process_end.h"
#include "app/report_session.h"
#include "app/run_lock.h"
#include "app/windowless_run.h"
#include "engine/exit_codes.h"
#include "engine/fatal_ends.h"
#include "platform/code_page.h"
#include "platform/prescribed_waits.h"

wxIMPLEMENT_APP_NO_MAIN(TGSvcSetup);

namespace {

// The usage text and the parser's diagnostics: a message box, as a windowed
// program shows them, and a copy on standard error for a terminal.
class UsageOutput : public wxMessageOutputMessageBox {
  public:
    void Output(const wxString& text) override {
        wxMessageOutputStderr().Output(text);
        wxMessageOutputMessageBox::Output(text);
    }
};

}  // namespace

bool TGSvcSetup::Initialize(int& argc, wxChar** argv) {
    wxLogNull quiet;  // RunWithWindows says it once, in the program's words
    return wxApp::Initialize(argc, argv);
}

int TGSvcSetup::RunSetup() {
    UseSystemCodePageForFileNames();
    delete wxMessageOutput::Set(new UsageOutput);
    mainFrame = new MainFrame("", wxPoint(50, 50), wxSize(330, 400));
    if (!EvaluateOptions(argc, argv)) return kExitBadCommandLine;
    const RunOptions& options = mainFrame->runOptions();
    const bool direct = options.install || options.uninstall;
    if (direct) BeginRunReport(options.install ? "install" : "uninstall", options.reportPath);
    RouteLibraryLog(!options.noDisplay);
    if (options.noDisplay) {
        mainFrame->Show(false);
        mainFrame->wizard->Show(false);
    } else {
        mainFrame->wizard->Show(true);
    }
    if (StageEnd refused = MachineRootThatIsNotText()) return EndRun(*refused);
    // Before the log: a run that is still going keeps its log.
    const bool waited = TakeRunLock(RunLockWait::kWait) == RunLock::kTakenAfterWait;
    StartFreshLog();
    if (waited) NoteWaitForAnotherRun();
    mainFrame->SetIcon(ProgramIcon());
    wxYield();
    // A fatal end has shown its box and closed the wizard.
    if (StageEnd fatal = mainFrame->wizard->Run()) {
        return EndRun(*fatal, mainFrame->wizard->Stages());
    }
    ReportPrescribedWaits();
    const RunOutcome outcome = mainFrame->wizard->Outcome();
    const StageRecords stages = mainFrame->wizard->Stages();
    mainFrame->Close(true);
    // A game installer reads what its run came to; a player's wizard ends
    // with 0 whatever the tests said.
    return direct ? EndDirectRun(outcome, stages) : kExitDone;
}

int RunWithWindows(int& argc, wxChar** argv) {
    if (!wxEntryStart(argc, argv)) return EndForMissingDisplay("it cannot be opened");
    // The toolkit is not taken down: the process ends as soon as this
    // returns, and its windows go with it.
    return wxGetApp().RunSetup();
}
