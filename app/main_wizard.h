// The wizard: up to three pages (choose the action; install or uninstall with
// live progress; test the services), run modally in one of three modes.
#pragma once

#include <wx/wizard.h>

#include "app/wizard_flow.h"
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

    // A run without a display keeps the wizard hidden for its whole modal
    // run: it is never shown, and hiding it does not end the run.
    bool Show(bool show = true) override;

    ChooseActionPage* chooseActionPage = nullptr;
    InstallServicePage* installServicePage = nullptr;
    TestServicesPage* testServicesPage = nullptr;

  private:
    FatalEnd RefuseNonAdministrator();
    // Stops at the first page when it met a fatal end while it was built.
    StageEnd CreatePages();
    void LinkPages();
    void RunDirect(bool install);
    // The fatal end that a page met during the wizard's run, if any.
    StageEnd PagesEnd() const;
};
