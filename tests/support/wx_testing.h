// In-process GUI testing: wxTEST_DIALOG reporting through GoogleTest, an
// expectation for one message box with its exact text, and a hook that
// prints every box for death tests (whose code ends the process).
#pragma once

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>

// Unexpected or missing dialogs become GoogleTest failures.
class GTestModalHook : public wxTestingModalHook {
  public:
    using wxTestingModalHook::wxTestingModalHook;

  protected:
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

// A message box with this exact text (and caption), answered with OK.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
  public:
    explicit ExpectBox(const wxString& message, const wxString& caption = "Message")
        : message_(message), caption_(caption) {}

  protected:
    int OnInvoked(wxMessageDialog* box) const override {
        EXPECT_EQ(box->GetMessage().utf8_string(), message_.utf8_string());
        EXPECT_EQ(box->GetCaption().utf8_string(), caption_.utf8_string());
        return wxID_OK;
    }

  private:
    wxString message_;
    wxString caption_;
};

// Answers every modal dialog with OK without showing it, and prints
// "BOX[<caption>]<message>" followed by a line feed on standard error, so a
// death test can match the boxes that came before the process ended.
class BoxPrinter : public wxModalDialogHook {
  public:
    BoxPrinter() { Register(); }
    ~BoxPrinter() override { Unregister(); }

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

// Runs `code`; any modal dialog that it shows is a test failure.
#define EXPECT_NO_DIALOG(code)                               \
    do {                                                     \
        GTestModalHook noDialogHook(__FILE__, __LINE__, ""); \
        code;                                                \
    } while (0)
