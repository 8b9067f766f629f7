// The agreement dialog: the licence text in a read-only area above two
// buttons. Accepting ends the dialog's modal run with wxID_OK; declining (the
// button, a cancel, closing the window or Escape) closes the dialog, which
// ends the run with wxID_CANCEL, before the run has changed anything.
// ShowAgreement is the agreement stage of the install and uninstall
// sequences.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxBoxSizer;
class wxButton;
class wxCloseEvent;
class wxKeyEvent;
class wxTextCtrl;

class EULADialog : public wxDialog {
  public:
    // Builds the dialog and its controls; does not show it.
    explicit EULADialog(wxWindow* parent);
    ~EULADialog() override;

    // Holds the two buttons but is never the dialog's sizer, so it lays
    // nothing out; the dialog deletes it.
    wxBoxSizer* sizer = nullptr;
    wxTextCtrl* textCtrl = nullptr;      // the agreement, read-only
    wxButton* agreeButton = nullptr;     // "I &Agree", id 2
    wxButton* disagreeButton = nullptr;  // "I &Disagree", id 3

  private:
    // Ends the modal run with wxID_OK. The dialog is not destroyed here:
    // destroying a wxGTK dialog inside its own modal run corrupts the heap,
    // so whoever called ShowModal deletes it afterwards.
    void OnAgree(wxCommandEvent& event);
    void OnDisagree(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    // Closes the dialog, which ends its modal run with wxID_CANCEL (once,
    // however many ways the user declines).
    void Decline();

    bool declining_ = false;  // a close request has declined

    wxDECLARE_EVENT_TABLE();
};

// The agreement as shown: resources/eula.txt, embedded at build time.
wxString AgreementText();

// The agreement stage: creates the dialog with `parent`, keeps it in
// *holder while it is shown modally, then deletes it and sets *holder to
// null. Returns whether the user accepted: any other end of the modal run
// declines (the sequences then end with kExitAgreementDeclined).
bool ShowAgreement(wxWindow* parent, EULADialog** holder);
