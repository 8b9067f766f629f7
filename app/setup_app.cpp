// Start-up of a run with windows: the order in which the program builds its
// windows, reads its command line, starts its log and runs the wizard.
#include "app/setup_app.h"

#include <wx/icon.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/utils.h>

#include <cstdlib>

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
    {
        wxLogNull quiet;  // the line below says it once, in the program's words
        if (wxApp::Initialize(argc, argv)) return true;
    }
    EndForMissingDisplay("it cannot be opened");
}

bool TGSvcSetup::OnInit() {
    UseSystemCodePageForFileNames();
    delete wxMessageOutput::Set(new UsageOutput);
    mainFrame = new MainFrame("", wxPoint(50, 50), wxSize(330, 400));
    EvaluateOptions(argc, argv);
    if (mainFrame->runOptions().install || mainFrame->runOptions().uninstall) {
        BeginRunReport(mainFrame->runOptions().install ? "install" : "uninstall",
                       mainFrame->runOptions().reportPath);
    }
    RouteLibraryLog(!mainFrame->runOptions().noDisplay);
    if (mainFrame->runOptions().noDisplay) {
        mainFrame->Show(false);
        mainFrame->wizard->Show(false);
    } else {
        mainFrame->wizard->Show(true);
    }
    if (StageEnd refused = MachineRootThatIsNotText()) EndProcess(*refused);
    // Before the log: a run that is still going keeps its log.
    const bool waited = TakeRunLock(RunLockWait::kWait);
    StartFreshLog();
    if (waited) NoteWaitForAnotherRun();
    mainFrame->SetIcon(ProgramIcon());
    wxYield();
    // A fatal end has shown its box and closed the wizard.
    if (StageEnd fatal = mainFrame->wizard->Run()) EndProcess(*fatal);
    ReportPrescribedWaits();
    mainFrame->Close(true);
    // A game installer reads what its run came to; a player's wizard ends
    // with 0 whatever the tests said.
    if (mainFrame->runOptions().install || mainFrame->runOptions().uninstall) EndDirectRun();
    exit(kExitDone);
}
