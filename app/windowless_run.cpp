// Runs without the GUI toolkit.
#include "app/windowless_run.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgout.h>
#include <wx/utils.h>

#include <cstdio>

#include "app/library_log.h"
#include "app/log_start.h"
#include "app/options.h"
#include "app/process_end.h"
#include "app/report_session.h"
#include "app/run_lock.h"
#include "app/services_test_outcome.h"
#include "app/wizard_flow.h"
#include "engine/exit_codes.h"
#include "engine/fatal_ends.h"
#include "engine/install.h"
#include "engine/uninstall.h"
#include "platform/code_page.h"
#include "platform/prescribed_waits.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "servicetest/sequence.h"

namespace {

// The library's base without its GUI.
class WindowlessApp : public wxAppConsole {};

// The install page's part, without a page: no progress text (the log has
// it all) and no buttons.
class SequenceWithoutPage : public SequencePage {
  public:
    wxTextCtrl* ProgressText() override { return nullptr; }
    // Never asked: a windowless run has its agreement accepted or uninstalls.
    // Were it asked, it is declined and the run ends for want of a display.
    bool ShowAgreement() override {
        agreementAsked = true;
        return false;
    }
    void EnableNextAndBack(bool, bool) override {}
    void SetDone() override {}

    bool agreementAsked = false;
};

// The test dialog's part, without a dialog: the report goes to the log.
class TestsWithoutDialog : public TestHost {
  public:
    wxTextCtrl* ReportTarget() override { return nullptr; }
    void EnableButtons() override {}
    void CloseDialog() override {}
};

// The first page's look at the service manager, which a run through the
// wizard makes before its sequence starts.
StageEnd ReachServiceManager() {
    SC_HANDLE manager = OpenServiceManager();
    if (!manager) return UnreachableServiceManagerEnd(GetLastError());
    CloseServiceHandle(manager);
    return std::nullopt;
}

// The sequence of the mode, then the tests after an install unless
// skipped; returns the exit code. A run that did not complete ends there
// (nobody is there to press Back on a stopped one).
int RunSequenceWithoutPage(const RunOptions& options) {
    SequenceWithoutPage page;
    const SequenceEnd end = installMode ? RunInstallSequence(page, SequenceOptionsFor(options))
                                        : RunUninstallSequence(page, SequenceOptionsFor(options));
    if (page.agreementAsked) return EndForMissingDisplay("the agreement must be shown");
    StageRecords stages = end.stages();
    if (end.fatal()) return EndRun(end.fatalEnd(), stages);
    if (!end.completed()) return EndRun(StoppedRunEnd(installMode, end.findings()), stages);
    ServiceTestsOutcome tests;
    if (installMode && !options.skipTests) {
        TestsWithoutDialog host;
        TestOptions testOptions;
        testOptions.noDisplay = true;
        testOptions.noPrompts = true;
        const TestRunResult result = RunServiceTests(host, testOptions);
        tests = TestsOutcomeOf(result);
        stages.insert(stages.end(), result.stages.begin(), result.stages.end());
    }
    ReportPrescribedWaits();
    return EndDirectRun(DirectRunOutcome(end.findings(), tests), stages);
}

}  // namespace

bool StartLibraryWithoutWindows(int& argc, wxChar** argv) {
    wxApp::SetInstance(new WindowlessApp);
    if (!wxEntryStart(argc, argv)) {
        fputs("tgsvc: the wxWidgets library could not be initialised\n", stderr);
        return false;
    }
    UseSystemCodePageForFileNames();
    delete wxMessageOutput::Set(new wxMessageOutputStderr);
    SetCommandLineBoxesShown(false);
    return true;
}

int RunWithoutWindows(int& argc, wxChar** argv) {
    if (!StartLibraryWithoutWindows(argc, argv)) return kExitBadCommandLine;
    const std::optional<RunOptions> options = ReadRunOptions(argc, argv);
    if (!options) return kExitBadCommandLine;
    BeginRunReport(options->install ? "install" : "uninstall", options->reportPath);
    RouteLibraryLog(false);
    if (StageEnd refused = MachineRootThatIsNotText()) return EndRun(*refused);
    // Before the log: a run that is still going keeps its log.
    if (TakeRunLock(RunLockWait::kEndAtOnce) == RunLock::kHeldByAnotherRun) {
        return EndForAnotherRun();
    }
    StartFreshLog();
    if (!IsUserAdmin()) return EndRun(NonAdministratorEnd());
    if (StageEnd unreachable = ReachServiceManager()) return EndRun(*unreachable);
    installMode = options->install;
    return RunSequenceWithoutPage(*options);
}

int EndWithoutDisplay(int& argc, wxChar** argv) {
    if (!StartLibraryWithoutWindows(argc, argv)) return kExitBadCommandLine;
    if (!ReadRunOptions(argc, argv)) return kExitBadCommandLine;
    return EndForMissingDisplay(kNoDisplayReason);
}

int EndForMissingDisplay(const wxString& why) {
    const wxString line =
        "tgsvc: this run shows windows and needs a display (" + why +
        "); without one, run -i or -u with --no-display and --i-accept-the-tg-eula\n";
    const wxScopedCharBuffer bytes = line.utf8_str();
    fwrite(bytes.data(), 1, bytes.length(), stderr);
    return kExitNeedsDisplay;
}
