// Start-up: the order in which the program builds its windows, reads its
// command line, starts its log and runs the wizard.
#include "app/setup_app.h"

#include <wx/datetime.h>
#include <wx/icon.h>
#include <wx/msgout.h>
#include <wx/utils.h>

#include <cstdlib>

#include "app/exit_codes.h"
#include "app/icon.h"
#include "app/library_log.h"
#include "app/log.h"
#include "app/main_frame.h"
#include "app/main_wizard.h"
#include "app/options.h"
#include "platform/code_page.h"
#include "platform/prescribed_waits.h"
#include "platform/process.h"

wxIMPLEMENT_APP(TGSvcSetup);

namespace {

// The usage text and the parser's diagnostics: a message box, as a windowed
// program shows them, and a copy on standard error for a terminal.
class UsageOutput : public wxMessageOutputMessageBox {
public:
    void Output(const wxString& text) override {
        wxMessageOutputStderr().Output(text);
        wxMessageOutputMessageBox::Output(text);
    }
};

void DeletePreviousLog() {
    // A missing file is no error.
    DeleteFileA(LogFilePath().utf8_str());
}

void WriteBanner() {
    LogText(nullptr, wxString::Format("Starting Tessaguard Service Installer (v%d.%d) (%s)\n",
                                      VersionMajor, VersionMinor,
                                      wxDateTime::Now().Format("%c")));
    // A 64-bit program runs on a 64-bit machine whatever IsWow64 says.
    const bool is64Bit = IsWow64() || sizeof(void*) == 8;
    LogText(nullptr, wxString::Format("  %s %s\n", wxGetOsDescription(),
                                      is64Bit ? "64-bit" : "32-bit"));
    // No line end: the next text written to the log continues this line.
    LogText(nullptr, "  Tessaguard DLL Install Files Included");
}

}  // namespace

bool TGSvcSetup::OnInit() {
    UseSystemCodePageForFileNames();
    delete wxMessageOutput::Set(new UsageOutput);
    mainFrame = new MainFrame("", wxPoint(50, 50), wxSize(330, 400));
    EvaluateOptions(argc, argv);
    RouteLibraryLog(!mainFrame->noDisplay);
    if (mainFrame->noDisplay) {
        mainFrame->Show(false);
        mainFrame->wizard->Show(false);
    } else {
        mainFrame->wizard->Show(true);
    }
    DeletePreviousLog();
    WriteBanner();
    mainFrame->SetIcon(ProgramIcon());
    wxYield();
    mainFrame->wizard->Run();
    ReportPrescribedWaits();
    mainFrame->Close(true);
    exit(kExitDone);
}
