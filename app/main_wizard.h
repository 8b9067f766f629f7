// The wizard: up to three pages (choose the action; install or uninstall with
// live progress; test the services), run modally in one of three modes.
#pragma once

#include <wx/wizard.h>

#include "app/wizard_flow.h"
#include "engine/run_outcome.h"
#include "engine/sequence_end.h"

class ChooseActionPage;
class InstallServicePage;
class TestServicesPage;

class MainWizard : public wxWizard {
  public:
    explicit MainWizard(wxFrame* parent);

    // Checks for administrator rights, creates and links the pages and runs
    // the wizard; returns when it has ended. Returns the fatal end that ended
    // it (exit code 6 without administrator rights, 3 when the first page
    // cannot open the service manager, the install page's end),
    // for start-up to end the process with; empty when it ended normally.
    StageEnd Run();

    // What a direct run that Run ended normally came to: the install
    // page's findings and the test page's outcome, from their latest runs.
    RunOutcome Outcome() const;
    // The stages that the install page's sequences and then the test page's
    // runs showed, for the run's report.
    StageRecords Stages() const;

    // A run without a display keeps the wizard hidden for its whole modal
    // run: it is never shown, and hiding it does not end the run.
    bool Show(bool show = true) override;

    ChooseActionPage* chooseActionPage = nullptr;
    InstallServicePage* installServicePage = nullptr;
    TestServicesPage* testServicesPage = nullptr;
    // A fatal end met outside the pages (the frame's cancel handler), for
    // Run to return once the wizard's modal run has ended.
    StageEnd fatalEnd;

  private:
    FatalEnd RefuseNonAdministrator();
    // Stops at the first page when it met a fatal end while it was built.
    StageEnd CreatePages();
    void LinkPages();
    void RunDirect(bool install);
    // The fatal end that a page met during the wizard's run, if any.
    StageEnd PagesEnd() const;
};
