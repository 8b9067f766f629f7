// The agreement dialog: its window and controls, the form of the agreement,
// "I Agree" ending the modal run (the caller deletes the dialog), every way
// of declining closing the dialog and ending its run with a cancel, and the
// agreement stage's answer to each.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/eula_dialog.h"
#include "app_fixture.h"

namespace {

// Ends a modal run that nothing else ended, so that a broken answer fails
// the test instead of hanging it.
class ModalGuard : public wxTimer {
  public:
    // The guard takes the address of the caller's pointer, not the dialog, because in some tests
    // the dialog does not exist yet when the guard is built. The pointer is read when the timer
    // fires, 20000 ms later and once. It must outlive the guard.
    explicit ModalGuard(EULADialog* const* dialog) : dialog_(dialog) { StartOnce(20000); }
    void Notify() override {
        fired = true;
        // EndModal is valid only during a modal run, hence both checks. wxID_ABORT is neither
        // wxID_OK nor wxID_CANCEL, so a run ended here cannot pass for an answer.
        if (*dialog_ && (*dialog_)->IsModal()) (*dialog_)->EndModal(wxID_ABORT);
    }
    bool fired = false;

  private:
    EULADialog* const* dialog_;
};

// What a click on `button` sends.
void Press(wxButton* button) {
    // The event carries the button's own id and is processed synchronously, so the handlers have
    // run when Press returns. As a command event it also propagates from the button to the dialog.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// A cancel command, as a cancel button or an Escape translated by the
// library would send it.
void SendCancel(EULADialog* dialog) {
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(dialog);
    dialog->ProcessWindowEvent(cancel);
}

// The key is given to the dialog directly, with the text area as its source, as if the focus were
// there. No real keyboard input or focus is needed.
void PressEscape(EULADialog* dialog) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(dialog->textCtrl);
    dialog->ProcessWindowEvent(key);
}

// Lets the shown dialog be laid out and drawn: events are handled until it is
// on the screen, then for a few rounds more (the text area settles where it
// scrolls to only then).
void LetItSettle(wxDialog* dialog) {
    // At most 200 rounds of 10 ms, about two seconds plus the event handling, so a dialog that
    // does not appear cannot hold the test here.
    for (int round = 0; round < 200 && !dialog->IsShownOnScreen(); ++round) {
        // The argument true makes a nested Yield return quietly instead of asserting.
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    for (int round = 0; round < 20; ++round) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// The line at the top of the text area as shown: the one that holds the
// character under a point just inside the area's top left corner.
wxString FirstVisibleLine(wxTextCtrl* text) {
    long position = -1;
    // Each failure returns a text in parentheses rather than an empty string, so the caller's
    // comparison with the heading fails and prints the reason.
    if (text->HitTest(wxPoint(4, 4), &position) == wxTE_HT_UNKNOWN || position < 0) {
        return "(no character there)";
    }
    long column = 0, line = 0;
    if (!text->PositionToXY(position, &column, &line)) return "(no line there)";
    return text->GetLineText(line);
}

// Cuts at each "\n\n" and drops the separator: "a\n\nb" finds it at 1, stores "a", goes on from 3
// and stores "b" after the loop. A body without a separator gives one element, and one that ends
// with a separator gives an empty last element.
std::vector<std::string> SplitParagraphs(const std::string& body) {
    std::vector<std::string> paragraphs;
    size_t start = 0;
    for (size_t end; (end = body.find("\n\n", start)) != std::string::npos; start = end + 2) {
        paragraphs.push_back(body.substr(start, end - start));
    }
    paragraphs.push_back(body.substr(start));
    return paragraphs;
}

// Tests that build a dialog store it in `dialog`, and the fixture deletes it. Tests that go
// through ShowAgreement leave it null and use a holder of their own.
class EULADialogTest : public AppFixture {
  protected:
    void TearDown() override {
        // The dialog goes before the base class destroys the main frame, its parent. A parent
        // deletes its children, so in the other order this pointer could already be dangling.
        delete dialog;
        dialog = nullptr;
        AppFixture::TearDown();
    }

    // Shows `dialog` modally and does `answer` to it once its modal run has
    // started; returns what ShowModal returned. The dialog stays for the
    // test to delete.
    int ShowAndAnswer(const std::function<void(EULADialog*)>& answer) {
        ModalGuard guard(&dialog);
        // The call is queued, not run here: the event loop started by ShowModal picks it up. That
        // is why it has to be queued before ShowModal, which blocks until the run ends.
        dialog->CallAfter([this, answer] {
            modalWhenAnswered = dialog->IsModal() && dialog->IsShown();
            answer(dialog);
        });
        const int result = dialog->ShowModal();
        EXPECT_FALSE(guard.fired) << "the answer did not end the modal run";
        return result;
    }

    EULADialog* dialog = nullptr;
    bool modalWhenAnswered = false;
};

// The ways a user declines.
struct Declining {
    const char* how;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*answer)(EULADialog*);
};
// Both declining tests walk this table, one on the dialog itself and one through ShowAgreement, so
// a row added here is checked in both.
const Declining kDeclinings[] = {
    {"I Disagree", [](EULADialog* shown) { Press(shown->disagreeButton); }},
    {"a cancel", SendCancel},
    // What the window's close button does.
    {"closing the window", [](EULADialog* shown) { shown->Close(); }},
    {"Escape", PressEscape},
};

TEST_F(EULADialogTest, WindowIsBuiltAsLaidOut) {
    dialog = new EULADialog(mainFrame);
    EXPECT_EQ(dialog->GetParent(), mainFrame);
    EXPECT_EQ(dialog->GetTitle(), "Tessaguard End User License Agreement");
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_EQ(dialog->GetSize(), wxSize(440, 420));
    // The library adds wxTAB_TRAVERSAL to every dialog.
    const long style = dialog->GetWindowStyleFlag() & ~long(wxTAB_TRAVERSAL);
    // The literal pins the bits and the next check names the flags that make them up. If a flag's
    // value changed, at least one of the two would fail.
    EXPECT_EQ(style, 0x20001844);
    EXPECT_EQ(style, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW);
    EXPECT_FALSE(dialog->IsShown()) << "building the dialog does not show it";
}

TEST_F(EULADialogTest, TextAreaHoldsTheAgreementReadOnly) {
    dialog = new EULADialog(mainFrame);
    wxTextCtrl* text = dialog->textCtrl;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetParent(), dialog);
    EXPECT_EQ(text->GetName(), "text");
    EXPECT_EQ(text->GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(text->GetSize(), wxSize(400, 300));
    // All three bits of 0xB0 must be set; the mask leaves any other style bits out of the
    // comparison.
    EXPECT_EQ(text->GetWindowStyleFlag() & 0xB0, 0xB0);
    EXPECT_TRUE(text->HasFlag(wxTE_RICH));
    EXPECT_TRUE(text->IsMultiLine());
    EXPECT_FALSE(text->IsEditable());
    EXPECT_EQ(text->GetValue(), AgreementText());
    // 2 and 3 are the ids of the two buttons, so the text area must not share them: a lookup or an
    // event matched by id would be ambiguous.
    EXPECT_NE(text->GetId(), 2);
    EXPECT_NE(text->GetId(), 3);
}

TEST_F(EULADialogTest, ButtonsAndTheirSizer) {
    dialog = new EULADialog(mainFrame);
    struct Expected {
        wxButton* button;
        int id;
        const char* label;
        wxPoint position;
    } buttons[] = {
        {dialog->agreeButton, 2, "I &Agree", wxPoint(210, 350)},
        {dialog->disagreeButton, 3, "I &Disagree", wxPoint(110, 350)},
    };
    for (size_t i = 0; i < std::size(buttons); ++i) {
        const Expected& e = buttons[i];
        SCOPED_TRACE(e.label);
        ASSERT_NE(e.button, nullptr);
        EXPECT_EQ(e.button->GetParent(), dialog);
        EXPECT_EQ(e.button->GetId(), e.id);
        EXPECT_EQ(e.button->GetLabel(), e.label);
        EXPECT_EQ(e.button->GetName(), "button");
        EXPECT_EQ(e.button->GetPosition(), e.position);
        EXPECT_EQ(e.button->GetContainingSizer(), dialog->sizer);
        // The row number doubles as the sizer index, so the order of the table above is part of
        // what is checked.
        wxSizerItem* item = dialog->sizer->GetItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetWindow(), e.button) << "\"I &Agree\" first, then \"I &Disagree\"";
        EXPECT_EQ(item->GetProportion(), 0);
        EXPECT_EQ(item->GetFlag(), wxALIGN_CENTER);
        EXPECT_EQ(item->GetBorder(), 1);
    }
    EXPECT_EQ(dialog->sizer->GetOrientation(), wxHORIZONTAL);
    EXPECT_EQ(dialog->sizer->GetItemCount(), 2u);
}

TEST_F(EULADialogTest, SizerLaysNothingOut) {
    dialog = new EULADialog(mainFrame);
    // The buttons belong to the sizer, but the sizer is not set on the dialog. Layout therefore
    // has nothing to apply, and the positions stay fixed even after the dialog grows from 440 by
    // 420 to 700 by 600.
    EXPECT_EQ(dialog->GetSizer(), nullptr);
    dialog->SetSize(wxSize(700, 600));
    dialog->Layout();
    EXPECT_EQ(dialog->textCtrl->GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(dialog->textCtrl->GetSize(), wxSize(400, 300));
    EXPECT_EQ(dialog->agreeButton->GetPosition(), wxPoint(210, 350));
    EXPECT_EQ(dialog->disagreeButton->GetPosition(), wxPoint(110, 350));
}

TEST(AgreementText, HasTheHeadingTenParagraphsAndAnEmptyLastLine) {
    const std::string text = AgreementText().utf8_string();
    const std::string heading = "SOFTWARE LICENSE AGREEMENT\n\n";
    ASSERT_EQ(text.compare(0, heading.size(), heading), 0) << text.substr(0, 80);
    // The heading with its line ends is 28 bytes, so at least 30 are required. This keeps the
    // heading's own "\n\n" from counting as the end of the text, and the unsigned subtraction
    // below from wrapping.
    ASSERT_GE(text.size(), heading.size() + 2);
    ASSERT_EQ(text.substr(text.size() - 2), "\n\n") << "the last line is empty";
    EXPECT_NE(text.substr(text.size() - 3), "\n\n\n") << "one empty line at the end, not more";

    // The final "\n\n" is cut off along with the heading; otherwise the split would give an empty
    // extra paragraph.
    const std::vector<std::string> paragraphs =
        SplitParagraphs(text.substr(heading.size(), text.size() - heading.size() - 2));
    EXPECT_EQ(paragraphs.size(), 10u);
    for (const std::string& paragraph : paragraphs) {
        SCOPED_TRACE(paragraph.substr(0, 60));
        EXPECT_GE(paragraph.size(), 200u);
        EXPECT_EQ(paragraph.find('\n'), std::string::npos) << "one line per paragraph";
        EXPECT_NE(paragraph.front(), ' ');
        EXPECT_NE(paragraph.back(), ' ');
    }
}

TEST(AgreementText, LengthCharactersAndNames) {
    const std::string text = AgreementText().utf8_string();
    EXPECT_GE(text.size(), 5400u);
    EXPECT_LE(text.size(), 5700u);
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative; as unsigned they print as
        // their real values. Any character outside ASCII fails at its first UTF-8 byte, so the
        // byte counts above are character counts too.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "character " << int(c) << " at " << i;
    }
    EXPECT_NE(text.find("Tessaguard"), std::string::npos);
    EXPECT_NE(text.find("Brightfold, Inc."), std::string::npos);
}

TEST_F(EULADialogTest, AgreeEndsTheModalRunWithOk) {
    dialog = new EULADialog(mainFrame);
    EXPECT_EQ(ShowAndAnswer([](EULADialog* shown) { Press(shown->agreeButton); }), wxID_OK);
    EXPECT_TRUE(modalWhenAnswered);
    EXPECT_FALSE(dialog->IsModal());
    EXPECT_FALSE(dialog->IsShown());
    // Still alive after its modal run: TearDown deletes it.
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(dialog));
    EXPECT_EQ(dialog->textCtrl->GetValue(), AgreementText());
}

TEST_F(EULADialogTest, ShowAgreementReturnsOnAgreeAndDeletesTheDialog) {
    EULADialog* holder = nullptr;
    EULADialog* held = nullptr;
    bool heldWhileModal = false;
    bool destroyed = false;
    ModalGuard guard(&holder);
    // Queued on the application because the dialog does not exist until ShowAgreement creates it.
    // The locals captured by reference stay valid, since the call runs inside ShowAgreement's
    // modal loop.
    wxTheApp->CallAfter([&] {
        held = holder;
        ASSERT_NE(held, nullptr) << "the dialog is kept in the holder while it is shown";
        heldWhileModal = held->IsModal() && held->GetParent() == mainFrame;
        held->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
            // Destroy events propagate from child windows to their parents, so those of the
            // controls can arrive here as well. Only the dialog's own one counts.
            if (event.GetEventObject() == held) destroyed = true;
            event.Skip();
        });
        Press(held->agreeButton);
    });
    EXPECT_TRUE(ShowAgreement(mainFrame, &holder));
    EXPECT_FALSE(guard.fired);
    EXPECT_TRUE(heldWhileModal);
    EXPECT_EQ(holder, nullptr);
    EXPECT_TRUE(destroyed) << "deleted before ShowAgreement returns";
}

TEST_F(EULADialogTest, ShownFromItsHeadingWithTheWholeText) {
    EULADialog* holder = nullptr;
    ModalGuard guard(&holder);
    wxString firstLine, shownText;
    // -1 is no valid caret position, so the check for 0 fails if the queued call did not get as
    // far as reading it.
    long caret = -1;
    wxTheApp->CallAfter([&] {
        ASSERT_NE(holder, nullptr);
        LetItSettle(holder);
        firstLine = FirstVisibleLine(holder->textCtrl);
        shownText = holder->textCtrl->GetValue();
        caret = holder->textCtrl->GetInsertionPoint();
        // Pressed last: ShowAgreement deletes the dialog once the run ends, so everything to be
        // checked has been copied into locals first.
        Press(holder->agreeButton);
    });
    EXPECT_TRUE(ShowAgreement(mainFrame, &holder));
    EXPECT_FALSE(guard.fired);
    EXPECT_EQ(firstLine.utf8_string(), "SOFTWARE LICENSE AGREEMENT");
    EXPECT_EQ(caret, 0) << "the keys scroll from the top too";
    EXPECT_EQ(shownText, AgreementText());
}

TEST_F(EULADialogTest, ShowAgreementShowsANewDialogEachTime) {
    // A hook answers the modal run without showing it, as an accept.
    class AcceptAll : public wxModalDialogHook {
      public:
        AcceptAll() { Register(); }
        ~AcceptAll() override { Unregister(); }
        std::vector<wxString> titles;

      protected:
        // Any result other than wxID_NONE makes ShowModal return it at once, without an event
        // loop. Hence no ModalGuard is needed here, and Exit is not called.
        int Enter(wxDialog* shown) override {
            titles.push_back(shown->GetTitle());
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    } hook;
    EULADialog* holder = nullptr;
    EXPECT_TRUE(ShowAgreement(mainFrame, &holder));
    EXPECT_TRUE(ShowAgreement(mainFrame, &holder));
    EXPECT_EQ(holder, nullptr);
    // Two entries mean that the second call ran a dialog again instead of reusing the first
    // answer. Titles are kept rather than pointers because the dialogs do not outlive their calls.
    ASSERT_EQ(hook.titles.size(), 2u);
    EXPECT_EQ(hook.titles[1], "Tessaguard End User License Agreement");
}

TEST_F(EULADialogTest, EveryWayOfDecliningClosesTheDialogAndEndsItsRunWithCancel) {
    for (const Declining& declining : kDeclinings) {
        SCOPED_TRACE(declining.how);
        // Removes the dialog of the previous pass; on the first pass the pointer is null and
        // nothing happens. TearDown deletes the last one.
        delete dialog;
        dialog = new EULADialog(mainFrame);
        int closeRequests = 0;
        dialog->Bind(wxEVT_CLOSE_WINDOW, [&closeRequests](wxCloseEvent& event) {
            ++closeRequests;
            // Skip passes the request on to the dialog's own close handling. Without it this
            // counter would swallow the event and the dialog would stay open until the guard
            // fired.
            event.Skip();
        });
        // Reset in each pass, so that a true left by the previous way of declining cannot satisfy
        // the check below.
        modalWhenAnswered = false;
        EXPECT_EQ(ShowAndAnswer(declining.answer), wxID_CANCEL);
        EXPECT_TRUE(modalWhenAnswered);
        // Exactly one: each way must go through a close request, and none may trigger a second one
        // while the dialog is closing.
        EXPECT_EQ(closeRequests, 1);
        EXPECT_FALSE(dialog->IsModal());
        EXPECT_FALSE(dialog->IsShown());
    }
}

TEST_F(EULADialogTest, ShowAgreementSaysDeclinedForEveryWayOfDecliningAndDeletesTheDialog) {
    for (const Declining& declining : kDeclinings) {
        SCOPED_TRACE(declining.how);
        EULADialog* holder = nullptr;
        bool destroyed = false;
        ModalGuard guard(&holder);
        wxTheApp->CallAfter([&] {
            ASSERT_NE(holder, nullptr);
            // `held` is a copy of the pointer, because ShowAgreement clears `holder` and the
            // handler still has to recognize the dialog when it is destroyed.
            holder->Bind(wxEVT_DESTROY, [&destroyed, held = holder](wxWindowDestroyEvent& event) {
                if (event.GetEventObject() == held) destroyed = true;
                event.Skip();
            });
            declining.answer(holder);
        });
        EXPECT_FALSE(ShowAgreement(mainFrame, &holder));
        EXPECT_FALSE(guard.fired);
        EXPECT_EQ(holder, nullptr);
        EXPECT_TRUE(destroyed);
    }
}

TEST_F(EULADialogTest, ShowAgreementTreatsAnyOtherEndAsDeclining) {
    // A modal run ended by something other than "I Agree" is no acceptance.
    class CancelAll : public wxModalDialogHook {
      public:
        CancelAll() { Register(); }
        ~CancelAll() override { Unregister(); }

      protected:
        int Enter(wxDialog*) override { return wxID_CANCEL; }
        void Exit(wxDialog*) override {}
    } hook;
    EULADialog* holder = nullptr;
    // No button or close handler runs here, so the answer can come only from the value ShowModal
    // returns.
    EXPECT_FALSE(ShowAgreement(mainFrame, &holder));
    EXPECT_EQ(holder, nullptr);
}

}  // namespace
