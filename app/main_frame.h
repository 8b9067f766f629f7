// The hidden main frame: parent of the wizard and the dialogs, holder of the
// run options and the program icon. It is never shown.
#pragma once

#include <wx/frame.h>
#include <wx/string.h>

class MainWizard;
class wxWizardEvent;

class MainFrame : public wxFrame {
public:
    // Creates the wizard, hidden, with its first title.
    MainFrame(const wxString& title, const wxPoint& position, const wxSize& size);

    MainWizard* wizard;

    // The run options: written only by the command-line checks at start-up
    // (and uninstallerPath by the install sequence), read-only afterwards.
    bool noPrompts;           // ask nothing; the pages move on by themselves
    bool noDisplay;           // show nothing; error boxes are suppressed
    bool noErrorsTga;         // suppress the two TessSvcA installation errors
    bool installDlls;         // write the game-side client files
    bool installNoOverwrite;  // keep game-side files that already exist
    bool skipTests;           // no test page after installing
    wxString installDllsPath;  // the game directory for the client files
    wxString uninstallerPath;  // where the uninstaller copy is registered

private:
    void ClearSetupOptions();
    // A cancel that no page consumed (only the first page lets it through):
    // warns that the services are not (completely) installed or removed.
    void OnWizardCancel(wxWizardEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The one main frame, created first thing at start-up.
extern MainFrame* mainFrame;
