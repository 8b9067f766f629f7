// The application object and its start-up routine, for the runs that show
// windows (see main.cpp for the others).
#pragma once

#include <wx/app.h>

class TGSvcSetup : public wxApp {
  public:
    // The toolkit's start; without a display the run ends with exit code 8
    // and one line saying so.
    bool Initialize(int& argc, wxChar** argv) override;

    // Builds the windows, checks the command line, starts a fresh log, runs
    // the wizard and ends the process; never returns to the main loop.
    bool OnInit() override;
};

wxDECLARE_APP(TGSvcSetup);
