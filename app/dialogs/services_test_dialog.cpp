// The test results dialog.
#include "app/dialogs/services_test_dialog.h"

#include <wx/button.h>
#include <wx/frame.h>  // wxFRAME_TOOL_WINDOW
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/main_frame.h"
#include "servicetest/sequence.h"

namespace {

constexpr int kCopyButtonId = 5;

// What the test sequence asks of this dialog.
class DialogHost : public TestHost {
  public:
    explicit DialogHost(TestServicesDialog& dialog) : dialog_(dialog) {}

    wxTextCtrl* ReportTarget() override { return dialog_.reportTarget; }
    void EnableButtons() override {
        dialog_.copyButton->Enable();
        dialog_.okButton->Enable();
    }
    void CloseDialog() override { dialog_.Close(true); }

  private:
    TestServicesDialog& dialog_;
};

}  // namespace

wxBEGIN_EVENT_TABLE(TestServicesDialog, wxDialog)
    EVT_BUTTON(kCopyButtonId, TestServicesDialog::OnCopy)
wxEND_EVENT_TABLE()

TestServicesDialog::TestServicesDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxGetTranslation("Tessaguard Services Test"), wxDefaultPosition,
               wxSize(440, 420), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW,
               "dialog") {
    reportTarget =
        new wxTextCtrl(this, wxID_ANY, "", wxPoint(10, 10), wxSize(400, 290),
                       wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    copyButton = new wxButton(this, kCopyButtonId, "Copy", wxPoint(130, 350), wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    okButton = new wxButton(this, wxID_OK, "OK", wxPoint(230, 350), wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    copyButton->Disable();
    okButton->Disable();
    sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(copyButton, 0, wxALIGN_CENTER, 1);
    sizer->Add(okButton, 0, wxALIGN_CENTER, 1);
}

TestServicesDialog::~TestServicesDialog() {
    // The buttons are still alive here; the sizer lets go of them.
    delete sizer;
}

TestRunResult TestServicesDialog::RunTests() {
    DialogHost host(*this);
    TestOptions options;
    if (mainFrame) {
        options.noDisplay = mainFrame->runOptions().noDisplay;
        options.noPrompts = mainFrame->runOptions().noPrompts;
    }
    return RunServiceTests(host, options);
}

void TestServicesDialog::OnCopy(wxCommandEvent&) {
    reportTarget->SetSelection(-1, -1);
    reportTarget->Copy();
    reportTarget->SetSelection(0, 0);
    reportTarget->SetInsertionPointEnd();
}
