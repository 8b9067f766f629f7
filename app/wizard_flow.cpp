// The mode of the run and the wizard's titles.
#include "app/wizard_flow.h"

#include <wx/cmdline.h>

#include "app/options.h"

bool installMode = true;

wxString WizardTitle(const wxString& step) {
    return wxString::Format("Tessaguard Service Setup v%d.%d %s - ", VersionMajor, VersionMinor,
                            GameTitle) +
           step;
}

namespace {

const char* ModeWord() { return installMode ? "Installing" : "Un-installing"; }

}  // namespace

wxString InstallPageTitle() {
    const char* step = installMode ? (cmdLineParser->Found("i") ? "Step 1 of 2" : "Step 2 of 3")
                                   : (cmdLineParser->Found("u") ? "Step 1 of 1" : "Step 2 of 2");
    return WizardTitle(wxString::Format("%s - %s", step, ModeWord()));
}

wxString TestPageTitle() {
    const char* step = cmdLineParser->Found("i") ? "Step 2 of 2" : "Step 3 of 3";
    return WizardTitle(wxString::Format("%s - %s", step, ModeWord()));
}

