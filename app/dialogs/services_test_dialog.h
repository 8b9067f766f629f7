// The test results dialog: the home of the service test sequence. It holds
// the text area that the report goes to (unless a caller points reportTarget
// at a text control of its own before RunTests) and the Copy and OK buttons,
// which stay disabled until a run ends normally. OK and every close request
// hide the dialog; it is never modal and never deletes itself.
#pragma once

#include <wx/dialog.h>

#include "servicetest/host.h"

class wxBoxSizer;
class wxButton;
class wxCommandEvent;
class wxTextCtrl;
class wxWindow;

class TestServicesDialog : public wxDialog {
  public:
    // Builds the dialog (the callers pass the main frame) without showing it.
    explicit TestServicesDialog(wxWindow* parent);
    ~TestServicesDialog() override;

    // The test sequence, with the main frame's no-display and no-prompts
    // options. At a normal end it enables Copy and OK; some failures close
    // the dialog instead (Close(true), which hides it). Returns how the run
    // ended and its verdict's flags.
    TestRunResult RunTests();

    wxTextCtrl* reportTarget = nullptr;  // where the report goes; the dialog's own area at first
    wxButton* copyButton = nullptr;      // "Copy", id 5
    wxButton* okButton = nullptr;        // "OK", wxID_OK
    // Holds the two buttons but is never the dialog's sizer, so it lays
    // nothing out; the dialog deletes it.
    wxBoxSizer* sizer = nullptr;

  private:
    // Copies the whole report as plain text and leaves nothing selected.
    void OnCopy(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
