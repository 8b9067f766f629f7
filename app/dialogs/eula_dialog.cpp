// The agreement dialog and the agreement stage.
#include "app/dialogs/eula_dialog.h"

#include <wx/button.h>
#include <wx/frame.h>  // wxFRAME_TOOL_WINDOW
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

extern const unsigned char eula_txt[];
extern const unsigned long eula_txt_size;

namespace {

constexpr int kAgreeButtonId = 2;
constexpr int kDisagreeButtonId = 3;

void ShowFromTheTop(wxTextCtrl* text) {
    text->SetInsertionPoint(0);
    text->ShowPosition(0);
}

}  // namespace

wxBEGIN_EVENT_TABLE(EULADialog, wxDialog)
    EVT_BUTTON(kAgreeButtonId, EULADialog::OnAgree)
    EVT_BUTTON(kDisagreeButtonId, EULADialog::OnDisagree)
    EVT_BUTTON(wxID_CANCEL, EULADialog::OnDisagree)
    EVT_CLOSE(EULADialog::OnCloseWindow)
    EVT_CHAR_HOOK(EULADialog::OnCharHook)
wxEND_EVENT_TABLE()

wxString AgreementText() {
    return wxString::FromAscii(reinterpret_cast<const char*>(eula_txt), eula_txt_size);
}

EULADialog::EULADialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxGetTranslation("Tessaguard End User License Agreement"),
               wxDefaultPosition, wxSize(440, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW, "dialog") {
    textCtrl =
        new wxTextCtrl(this, wxID_ANY, "", wxPoint(10, 10), wxSize(400, 300),
                       wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    textCtrl->AppendText(AgreementText());
    // Appending leaves the caret and the view at the end; a player reads an
    // agreement from its heading.
    ShowFromTheTop(textCtrl);
    agreeButton = new wxButton(this, kAgreeButtonId, "I &Agree", wxPoint(210, 350), wxDefaultSize,
                               0, wxDefaultValidator, "button");
    disagreeButton = new wxButton(this, kDisagreeButtonId, "I &Disagree", wxPoint(110, 350),
                                  wxDefaultSize, 0, wxDefaultValidator, "button");
    sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(agreeButton, 0, wxALIGN_CENTER, 1);
    sizer->Add(disagreeButton, 0, wxALIGN_CENTER, 1);
}

EULADialog::~EULADialog() {
    // The buttons are still alive here; the sizer lets go of them.
    delete sizer;
}

void EULADialog::OnAgree(wxCommandEvent&) {
    EndDialog(wxID_OK);
}

void EULADialog::OnDisagree(wxCommandEvent&) {
    Decline();
}

void EULADialog::OnCloseWindow(wxCloseEvent&) {
    // Every close request declines: the window's close button, or the one
    // that Decline makes.
    declining_ = true;
    EndDialog(wxID_CANCEL);
}

void EULADialog::OnCharHook(wxKeyEvent& event) {
    // A declining Escape goes no further: its modal run has ended.
    if (event.GetKeyCode() == WXK_ESCAPE) return Decline();
    event.Skip();
}

void EULADialog::Decline() {
    // One end of the modal run: a second would be no modal run's.
    if (!declining_) Close(true);
}

bool ShowAgreement(wxWindow* parent, EULADialog** holder) {
    *holder = new EULADialog(parent);
    // A tool window is shown without being activated on Windows: the keys
    // would stay with the wizard, disabled behind it, and the agreement
    // could be answered with the mouse only. Once shown, it takes them.
    EULADialog* dialog = *holder;
    dialog->CallAfter([dialog] { dialog->Raise(); });
    const int result = dialog->ShowModal();
    delete *holder;
    *holder = nullptr;
    // Only "I Agree" ends the modal run with wxID_OK; any other end of it
    // is not an acceptance.
    return result == wxID_OK;
}
