// The hidden main frame.
#include "app/main_frame.h"

MainFrame* mainFrame = nullptr;

MainFrame::MainFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE, "frame") {
    ClearSetupOptions();
}

void MainFrame::ClearSetupOptions() {
    noPrompts = false;
    noDisplay = false;
    noErrorsTga = false;
    installDlls = false;
    installNoOverwrite = false;
    skipTests = false;
    installDllsPath.clear();
    uninstallerPath.clear();
}
