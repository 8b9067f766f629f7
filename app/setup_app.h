// The application object and its start-up routine, for the runs that show
// windows (see main.cpp for the others).
#pragma once

#include <wx/app.h>

class TGSvcSetup : public wxApp {
  public:
    // The toolkit's start, quietly: RunWithWindows says why it failed.
    bool Initialize(int& argc, wxChar** argv) override;

    // Builds the windows, checks the command line, starts a fresh log and
    // runs the wizard; returns the run's exit code. The main loop never
    // runs: the wizard's modal runs are the program's whole life.
    int RunSetup();
};

wxDECLARE_APP(TGSvcSetup);

// Starts the toolkit and the application object and runs it; returns the
// exit code (8, with one line saying so, when the display cannot be opened).
int RunWithWindows(int& argc, wxChar** argv);
