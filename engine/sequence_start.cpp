// The shared start of the install and uninstall sequences.
#include "engine/sequence_start.h"

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstring>

#include "common/error_box.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "engine/fatal_ends.h"
#include "platform/prescribed_waits.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "site_settings.h"

namespace {

// EnablePrivileges writes at most this many bytes and may leave them
// unterminated, so its buffer has one byte more.
constexpr int kPrivilegeTextLimit = 1024;

}  // namespace

StageEnd StartRun(SequencePage& page, const SequenceOptions& options) {
    wxTextCtrl* text = page.ProgressText();
    // A run without windows has no text control and so no styles.
    if (text) BuildTextStyles();
    // The agreement is asked for before the test for a text control, so a run without one still
    // cannot pass a refusal.
    if (options.showAgreement && !page.ShowAgreement()) return DeclinedAgreementEnd();
    if (!text) return std::nullopt;
    text->Clear();
    // The default style applies to text added from here on, so it is set on the emptied control
    // before the first stage writes.
    text->SetDefaultStyle(NormalStyle);
    return std::nullopt;
}

// A failure is only shown, not returned, so callers cannot learn of it from this function.
void CheckAdministrator(SequencePage& page) {
    wxTextCtrl* text = page.ProgressText();
    BeginStage(text, "Checking user is Administrator");
    if (text) text->SetInsertionPointEnd();
    if (IsUserAdmin()) {
        EndStage(text, StageKind::kOk, texts::kOkWord);
        return;
    }
    ShowErrorBox(texts::NotAdministratorBox());
    EndStage(text, StageKind::kError, texts::kErrorWord);
}

void CheckPrivileges(SequencePage& page) {
    wxTextCtrl* text = page.ProgressText();
    BeginStage(text, "Checking Administrator privileges");
    char failure[kPrivilegeTextLimit + 1];
    // Clearing all 1025 bytes while passing a limit of 1024 leaves the last byte zero, so the "%s"
    // below finds an end even when the text fills the limit.
    memset(failure, 0, sizeof failure);
    if (EnablePrivileges(failure, kPrivilegeTextLimit)) {
        EndStage(text, StageKind::kOk, texts::kOkWord);
        return;
    }
    // The page's address is appended after formatting, so a percent sign in it is not taken for a
    // format specifier.
    ShowErrorBox(wxString::Format("  **ERROR:  The administrator privilege check failed. (%s)  If "
                                  "you need assistance with this, please visit our FAQ page at:  ",
                                  failure) +
                 faqPageUrl);
    EndStage(text, StageKind::kError, texts::kErrorWord);
}

StageEnd OpenServiceManagerStage(SequencePage& page, SC_HANDLE* manager) {
    wxTextCtrl* text = page.ProgressText();
    BeginStage(text, "Opening Service Control Manager");
    // Pending window events are handled here, which lets the stage's label be painted before the
    // open call holds up this thread.
    wxYield();
    *manager = OpenServiceManager();
    if (!*manager) {
        // The error is read first because the calls that follow may overwrite the thread's last
        // error, and the end's reason is made from it.
        const DWORD error = GetLastError();
        EndStage(text, StageKind::kError, texts::kErrorWord);
        ShowErrorBox(wxString(texts::kErrorPrefix) + texts::kNoServiceManager);
        return UnreachableServiceManagerEnd(error);
    }
    EndStage(text, StageKind::kOk, texts::kOkWord);
    return std::nullopt;
}

// Waiting and yielding alternate: 3 gives three rounds of each, and zero or less does nothing.
// Event handlers can run inside the yield, before this returns.
void PauseBriefly(int times) {
    for (int i = 0; i < times; ++i) {
        PrescribedWait(1);
        wxYield();
    }
}
