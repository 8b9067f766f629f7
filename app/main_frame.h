// The hidden main frame: parent of the wizard and the dialogs, holder of the
// run options and the program icon. It is never shown.
#pragma once

#include <wx/frame.h>
#include <wx/string.h>

#include "app/options.h"

class MainWizard;
class wxWizardEvent;

class MainFrame : public wxFrame {
  public:
    // Creates the wizard, hidden, with its first title.
    MainFrame(const wxString& title, const wxPoint& position, const wxSize& size);

    MainWizard* wizard;

    // The run options, as the command-line checks read them at start-up
    // (none until then). They are replaced whole, never changed in part.
    const RunOptions& runOptions() const { return runOptions_; }
    void SetRunOptions(const RunOptions& options) { runOptions_ = options; }

  private:
    RunOptions runOptions_;
    // A cancel that no page consumed (only the first page lets it through):
    // warns that the services are not (completely) installed or removed.
    void OnWizardCancel(wxWizardEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The one main frame, created first thing at start-up.
extern MainFrame* mainFrame;
