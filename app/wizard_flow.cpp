// The mode of the run and the wizard's titles.
#include "app/wizard_flow.h"

#include "app/main_frame.h"
#include "site_settings.h"

// Words the wizard's titles from installMode and the run's options; the page titles read
// mainFrame, which must exist by then.
bool installMode = true;

wxString WizardTitle(const wxString& step) {
    return wxString::Format("Tessaguard Service Setup v%d.%d %s - ", VersionMajor, VersionMinor,
                            GameTitle) +
           step;
}

namespace {

const char* ModeWord() {
    return installMode ? "Installing" : "Un-installing";
}

}  // namespace

wxString InstallPageTitle() {
    const RunOptions& options = mainFrame->runOptions();
    // A direct run counts one step fewer: an install shows "Step 1 of 2" with options.install set,
    // "Step 2 of 3" without.
    const char* step = installMode ? (options.install ? "Step 1 of 2" : "Step 2 of 3")
                                   : (options.uninstall ? "Step 1 of 1" : "Step 2 of 2");
    return WizardTitle(wxString::Format("%s - %s", step, ModeWord()));
}

wxString TestPageTitle() {
    const char* step = mainFrame->runOptions().install ? "Step 2 of 2" : "Step 3 of 3";
    return WizardTitle(wxString::Format("%s - %s", step, ModeWord()));
}
