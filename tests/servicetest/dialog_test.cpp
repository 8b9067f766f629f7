// The test results dialog on its own: its controls as built, Copy (the
// whole report, as plain text, on the clipboard, nothing left selected),
// and OK and the close box, which hide the dialog without deleting it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dialogs/services_test_dialog.h"
#include "common/log.h"
#include "scratch_machine.h"
#include "wx_testing.h"

namespace {

// Checks the dialog without running any service test. For every test the fixture builds a fresh
// dialog next to a plain parent frame and destroys both afterwards. The tests reach its controls
// through its public pointers and press buttons by sending the event themselves, so no mouse or
// real focus is involved. What Copy did is read back from the system clipboard and compared with
// the report control.
class TestServicesDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        parent_ = new wxFrame(nullptr, wxID_ANY, "parent");
        dialog = new TestServicesDialog(parent_);
    }
    // Destroy, not delete: wxWidgets may still have events queued for a top-level window and puts
    // off its deletion until they are handled.
    void TearDown() override {
        dialog->Destroy();
        parent_->Destroy();
    }

    // Runs the handlers synchronously, so their effects can be checked as soon as this returns.
    // Being a command event, it also travels up to the button's parents when the button itself
    // doesn't handle it.
    void Click(wxButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    tgtest::ScratchMachine machine_;  // the log that LogText appends to
    TestServicesDialog* dialog = nullptr;

  private:
    wxFrame* parent_ = nullptr;
};

// Failures come back as text in angle brackets, so a comparison that fails shows why. Only a
// successful Open is paired with Close.
std::string ClipboardText() {
    std::string text;
    if (!wxTheClipboard->Open()) return "<clipboard not opened>";
    wxTextDataObject data;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) {
        text = data.GetText().utf8_string();
    } else {
        text = "<no text on the clipboard>";
    }
    wxTheClipboard->Close();
    return text;
}

TEST_F(TestServicesDialogTest, IsBuiltHiddenWithItsTextAreaAndBothButtonsDisabled) {
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle().utf8_string(), "Tessaguard Services Test");
    EXPECT_EQ(dialog->GetSize(), wxSize(440, 420));
    // Masking with the expected value demands that all of these bits are set and ignores any
    // others.
    EXPECT_EQ(dialog->GetWindowStyleFlag() & 0x20001844L, 0x20001844L);
    EXPECT_EQ(dialog->GetName(), "dialog");

    ASSERT_NE(dialog->reportTarget, nullptr);
    EXPECT_EQ(dialog->reportTarget->GetParent(), dialog);
    EXPECT_EQ(dialog->reportTarget->GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(dialog->reportTarget->GetSize(), wxSize(400, 290));
    EXPECT_TRUE(dialog->reportTarget->IsMultiLine());
    EXPECT_FALSE(dialog->reportTarget->IsEditable());
    EXPECT_TRUE(dialog->reportTarget->GetValue().empty());

    struct Button {
        wxButton* button;
        int id;
        const char* label;
        wxPoint position;
    } buttons[] = {{dialog->copyButton, 5, "Copy", {130, 350}},
                   {dialog->okButton, wxID_OK, "OK", {230, 350}}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.label);
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(b.button->GetId(), b.id);
        EXPECT_EQ(b.button->GetLabel().utf8_string(), b.label);
        EXPECT_EQ(b.button->GetPosition(), b.position);
        EXPECT_FALSE(b.button->IsEnabled());
    }
    // The sizer holds Copy, then OK, but lays nothing out.
    ASSERT_NE(dialog->sizer, nullptr);
    // Asserted, because GetItem returns null for an index past the end and the next lines
    // dereference its result.
    ASSERT_EQ(dialog->sizer->GetItemCount(), 2u);
    // The typed zero picks the overload that takes an index; a bare 0 could also mean a null
    // window or sizer pointer.
    EXPECT_EQ(dialog->sizer->GetItem(size_t{0})->GetWindow(), dialog->copyButton);
    EXPECT_EQ(dialog->sizer->GetItem(size_t{1})->GetWindow(), dialog->okButton);
    EXPECT_EQ(dialog->GetSizer(), nullptr);
}

TEST_F(TestServicesDialogTest, CopyPutsTheWholeReportOnTheClipboardAsPlainText) {
    dialog->Show();
    wxTextCtrl* report = dialog->reportTarget;
    BuildTextStyles();
    report->SetDefaultStyle(NormalStyle);
    LogText(report, "Starting Tessaguard Service Tests (v0.992) (today)\n");
    BeginStage(report, "Checking TessSvcA service status");
    EndStage(report, StageKind::kOk, "RUNNING\n");
    BeginStage(report, "Getting port for TessSvcA");
    EndStage(report, StageKind::kError, "FAILED\n");
    LogText(report, "Is TessSvcB explicitly allowed?\n");
    BeginStage(report, "/Windows/System32/TessSvcB.exe");
    EndStage(report, StageKind::kNotice, "NO\n");
    // The bytes C3 A4 become one character, ä. With the tab, it shows that Copy keeps more than
    // plain ASCII.
    LogText(report, wxString::FromUTF8("  TessSvcA.log:  l\xC3\xA4uft\ttab\n"));
    LogText(report, "\n----------------------------------\n  Tests finished.\n");
    // Characters 3 to 8 of the first line, "rting ", so copying just the selection would give six
    // characters and fail.
    report->SetSelection(3, 9);  // whatever was selected before

    // The dialog starts with this button disabled.
    dialog->copyButton->Enable();
    Click(dialog->copyButton);

    EXPECT_EQ(ClipboardText(), report->GetValue().utf8_string());
    long from = -1, to = -1;
    report->GetSelection(&from, &to);
    EXPECT_EQ(from, to) << "nothing stays selected";
    EXPECT_EQ(report->GetInsertionPoint(), report->GetLastPosition());
}

TEST_F(TestServicesDialogTest, OkAndTheCloseBoxHideTheDialogWithoutDeletingIt) {
    // Both rounds use the same dialog, so the second also shows that it can be shown again after
    // OK hid it.
    for (const char* how : {"OK", "close box"}) {
        SCOPED_TRACE(how);
        dialog->Show();
        ASSERT_TRUE(dialog->IsShown());
        if (std::string(how) == "OK") {
            dialog->okButton->Enable();
            Click(dialog->okButton);
        } else {
            // The argument forces the close: a handler cannot veto it.
            dialog->Close(true);
        }
        EXPECT_FALSE(dialog->IsShown());
        EXPECT_FALSE(dialog->IsBeingDeleted());
        wxYield();  // a deletion would happen now
        // Without a parent argument the search covers the top-level windows, so it finds the
        // dialog only while it still exists.
        EXPECT_EQ(wxWindow::FindWindowById(dialog->GetId()), dialog);
    }
}

}  // namespace
