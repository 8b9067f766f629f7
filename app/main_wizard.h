// The wizard: up to three pages (choose the action; install or uninstall with
// live progress; test the services), run modally in one of three modes.
#pragma once

#include <wx/wizard.h>

class ChooseActionPage;
class InstallServicePage;
class TestServicesPage;

// true: install or re-install; false: uninstall. Set by Run in the direct
// modes and by the first page when it is left.
extern bool installMode;

class MainWizard : public wxWizard {
public:
    explicit MainWizard(wxFrame* parent);

    // Checks for administrator rights (exit code 6 without them), creates and
    // links the pages and runs the wizard; returns when it has ended.
    void Run();

    // A run without a display keeps the wizard hidden for its whole modal
    // run: it is never shown, and hiding it does not end the run.
    bool Show(bool show = true) override;

    ChooseActionPage* chooseActionPage = nullptr;
    InstallServicePage* installServicePage = nullptr;
    TestServicesPage* testServicesPage = nullptr;

private:
    void RefuseNonAdministrator();
    void CreatePages();
    void LinkPages();
    void RunDirect(bool install);
};

// "Tessaguard Service Setup v0.992 <game> - <step>", the title of every
// wizard window.
wxString WizardTitle(const wxString& step);

// The titles of the progress pages when their work starts: the step counts
// follow the mode ("i" or "u" given, or the wizard from its first page) and
// the last word says whether the services are installed or removed.
wxString InstallPageTitle();
wxString TestPageTitle();
