// The application object and its start-up routine.
#pragma once

#include <wx/app.h>

class TGSvcSetup : public wxApp {
public:
    // Builds the windows, checks the command line, starts a fresh log, runs
    // the wizard and ends the process; never returns to the main loop.
    bool OnInit() override;
};

wxDECLARE_APP(TGSvcSetup);
