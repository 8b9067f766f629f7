// The log file, the error box with the system's text, and the progress lines.
#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "app_fixture.h"
#include "common/log.h"
#include "wx_testing.h"

namespace {

// Writes through the logger, the stage calls and the system error box, then reads back what
// arrived in the log file, the text control or the box. LogText, BeginStage and EndStage take a
// control or null; the file gets the text in both cases. The expected strings are compared with
// the whole log, so a stray character fails. The styles are globals that BuildTextStyles fills, so
// the tests that look at colours call it first.
class LogTest : public AppFixture {
  protected:
    std::string LogContents() { return tgtest::ReadFile(LogFilePath().utf8_string()); }
    // The parent of the Tessaguard directory that holds the log, so removing it takes away two
    // levels at once.
    std::string LogDirectory() { return machine.systemDirectory() + "/LogFiles"; }
};

TEST_F(LogTest, NullTargetWritesTheFileOnly) {
    LogText(nullptr, "first piece ");
    // Two calls make one line: the logger appends and adds no separator or line end of its own.
    LogText(nullptr, "ends the line\n");
    EXPECT_EQ(LogFilePath().utf8_string(),
              machine.systemDirectory() + "/LogFiles/Tessaguard/tgsvc.log");
    EXPECT_EQ(LogContents(), "first piece ends the line\n");
}

TEST_F(LogTest, TargetAndFileGetTheSameText) {
    // The frame is the parent and deletes the control with itself, so there is no delete here.
    auto* text = new wxTextCtrl(mainFrame, wxID_ANY, "", wxDefaultPosition, wxSize(400, 290),
                                wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    LogText(text, "Stopping TessSvcA\n");
    LogText(text, wxString::FromUTF8("  \xc3\xa9t\xc3\xa9\n"));  // reaches the file as UTF-8
    EXPECT_EQ(text->GetValue().utf8_string(), "Stopping TessSvcA\n  \xc3\xa9t\xc3\xa9\n");
    EXPECT_EQ(LogContents(), "Stopping TessSvcA\n  \xc3\xa9t\xc3\xa9\n");
}

TEST_F(LogTest, RemovedLogDirectoryIsCreatedAgain) {
    LogText(nullptr, "before\n");
    tgtest::RemoveTree(LogDirectory());
    // Both directory levels have to come back, and "before" is gone with the removed file.
    LogText(nullptr, "after\n");
    EXPECT_EQ(LogContents(), "after\n");
}

TEST_F(LogTest, UnwritableLogLeavesTheControlText) {
    // A directory where the file should be: the file cannot be opened.
    LogText(nullptr, "");
    // The empty LogText has already created the directories above; wxMkdir makes only the last
    // level, so the file's name just has to be free.
    tgtest::RemoveTree(LogFilePath().utf8_string());
    ASSERT_TRUE(wxMkdir(LogFilePath()));
    auto* text = new wxTextCtrl(mainFrame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    {
        wxLogNull quiet;  // the library reports the failed open itself
        LogText(text, "still shown\n");
    }
    EXPECT_EQ(text->GetValue(), "still shown\n");
}

TEST_F(LogTest, StageLabelsArePaddedToThirtyFiveCharacters) {
    auto* text = new wxTextCtrl(mainFrame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    BuildTextStyles();
    // The boundary case: a label as long as the padded width gets no space before its word.
    // "Stopping TessSvcK" has 17 characters and gets 18 spaces; the label of 50 is neither padded
    // nor cut.
    const std::string exactly35 = "Checking Administrator privileges..";
    ASSERT_EQ(exactly35.size(), 35u);
    BeginStage(text, "Stopping TessSvcK");
    EndStage(text, StageKind::kOk, "OK\n");
    BeginStage(text, exactly35);
    EndStage(text, StageKind::kError, "ERROR\n");
    BeginStage(text, "A label that is longer than thirty-five characters");
    EndStage(text, StageKind::kOk, "OK\n");
    const std::string expected = "Stopping TessSvcK                  OK\n" + exactly35 +
                                 "ERROR\n"
                                 "A label that is longer than thirty-five charactersOK\n";
    EXPECT_EQ(LogContents(), expected);
    EXPECT_EQ(text->GetValue().utf8_string(), expected);
}

TEST_F(LogTest, ResultWordsAreColouredAndTheNormalStyleReturns) {
    auto* text = new wxTextCtrl(mainFrame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    BuildTextStyles();
    BeginStage(text, "Stage");
    EndStage(text, StageKind::kError, "ERROR\n");
    LogText(text, "plain\n");
    // "Stage" is padded from 5 to 35 characters, so the word starts at position 5 + 30 = 35 and 36
    // lies inside it. The text is 35 + 6 + 6 = 47 long, which puts the last probe, 45, on the
    // final letter of "plain".
    const long errorAt = static_cast<long>(std::string("Stage").size() + 30);
    wxTextAttr word, label, after;
    ASSERT_TRUE(text->GetStyle(errorAt + 1, word));
    ASSERT_TRUE(text->GetStyle(1, label));
    ASSERT_TRUE(text->GetStyle(text->GetLastPosition() - 2, after));
    EXPECT_EQ(word.GetTextColour(), wxColour(255, 0, 0));
    EXPECT_EQ(label.GetTextColour(), wxColour(0, 0, 0));
    EXPECT_EQ(after.GetTextColour(), wxColour(0, 0, 0));
    EXPECT_EQ(OkStyle.GetTextColour(), wxColour(0, 255, 0));
    EXPECT_EQ(NoticeStyle.GetTextColour(), wxColour(0, 0, 255));
    EXPECT_EQ(NormalStyle.GetFont().GetFaceName(), "Courier New");
    EXPECT_EQ(NormalStyle.GetFont().GetPointSize(), 10)
        << NormalStyle.GetFont().GetNativeFontInfoDesc();
}

// The kind a stage ends with is the record's kind and picks the word's
// colour; the report's kind never depends on which colours were built.
TEST_F(LogTest, StageKindGivesTheRecordedKindAndTheColour) {
    struct Case {
        StageKind kind;
        const char* name;
        wxColour colour;
    };
    const Case cases[] = {{StageKind::kOk, "ok", wxColour(0, 255, 0)},
                          {StageKind::kError, "error", wxColour(255, 0, 0)},
                          {StageKind::kNotice, "notice", wxColour(0, 0, 255)}};
    // Must exist before the first stage begins; with a null target the recording is where the
    // kinds can be read back.
    StageRecording recording;
    for (const Case& c : cases) {
        BeginStage(nullptr, "Stage");
        // The record splits this text: "WORD" becomes the word and "why" the details, without the
        // parentheses and the line end.
        EndStage(nullptr, c.kind, "WORD (why)\n");
    }
    const StageRecords stages = recording.Take();
    // Fatal on a mismatch, because the loop below indexes the records by case.
    ASSERT_EQ(stages.size(), std::size(cases));
    // Called only after the stages were taken, so the recorded kinds owe nothing to this call.
    BuildTextStyles();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const RecordedStage& stage = stages[i];
        ASSERT_TRUE(stage.kind.has_value());
        EXPECT_STREQ(StageKindName(*stage.kind), cases[i].name);
        EXPECT_EQ(stage.word, "WORD");
        EXPECT_EQ(stage.details, "why");
        EXPECT_EQ(StyleOf(cases[i].kind).GetTextColour(), cases[i].colour) << cases[i].name;
    }
}
TEST_F(LogTest, SystemErrorBoxNamesTheOperationAndTheSystemText) {
    // The line end in the expected text comes with the system's text: a code that has no text
    // gives a box without one.
    wxTEST_DIALOG(ShowSystemError("Could not open TessSvcA", ERROR_ACCESS_DENIED),
                  ExpectBox("  **ERROR:  Could not open TessSvcA: Access is denied.\n"));
}

TEST_F(LogTest, SystemErrorCodeZeroMeansTheLastError) {
    // Set right before the call, since other system calls in between could replace the last error.
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    wxTEST_DIALOG(ShowSystemError("OpenService", 0),
                  ExpectBox("  **ERROR:  OpenService: The service is not installed.\n"));
}

TEST_F(LogTest, SystemErrorWithoutTextOrTooLong) {
    // A code without a system text leaves the text after ": " empty.
    wxTEST_DIALOG(ShowSystemError("Something", 0x7654321), ExpectBox("  **ERROR:  Something: "));
    // The message is cut to 1023 characters.
    const std::string what(2000, 'w');
    // The prefix takes 12 characters, so 1011 of the 2000 letters fit and the system's text falls
    // wholly beyond the cut.
    wxTEST_DIALOG(ShowSystemError(what.c_str(), ERROR_ACCESS_DENIED),
                  ExpectBox(("  **ERROR:  " + what).substr(0, 1023)));
}

TEST_F(LogTest, NoDisplayShowsNoSystemErrorBox) {
    // The switch that hides the display is accepted only together with -i or -u, hence the -u.
    Evaluate({"-u", "--no-display"});
    EXPECT_NO_DIALOG(ShowSystemError("Hidden", ERROR_ACCESS_DENIED));
}

}  // namespace
