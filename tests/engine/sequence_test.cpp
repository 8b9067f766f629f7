// The install and uninstall sequences in process, through their page seam: a
// page that records what the sequences ask of it, a progress text, and a
// scratch machine. Each run's end is its result: completed, stopped, or fatal
// with its exit code and reason.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/error_box.h"
#include "common/log.h"
#include "engine/install.h"
#include "engine/uninstall.h"
#include "platform/prescribed_waits.h"
#include "platform/win32.h"
#include "text_target.h"
#include "wincompat/machine.h"
#include "wx_testing.h"

namespace {

namespace fs = std::filesystem;

// What a sequence asked of its page.
class RecordingPage : public SequencePage {
  public:
    RecordingPage(wxTextCtrl* text, bool acceptsAgreement)
        : text_(text), acceptsAgreement_(acceptsAgreement) {}

    wxTextCtrl* ProgressText() override { return text_; }
    bool ShowAgreement() override {
        ++agreementsShown;
        return acceptsAgreement_;
    }
    void EnableNextAndBack(bool next, bool back) override { buttons.emplace_back(next, back); }
    void SetDone() override { done = true; }

    int agreementsShown = 0;
    std::vector<std::pair<bool, bool>> buttons;  // each call: Next, Back
    bool done = false;

  private:
    wxTextCtrl* text_;
    bool acceptsAgreement_;
};

using Sequence = SequenceEnd (*)(SequencePage&, const SequenceOptions&);

struct NamedSequence {
    const char* name;
    Sequence run;
};
const NamedSequence kBothSequences[] = {{"install", RunInstallSequence},
                                        {"uninstall", RunUninstallSequence}};

// A stage's label as the progress text pads it, with its result word.
std::string Stage(const std::string& label, const std::string& word) {
    return label + std::string(35 - label.size(), ' ') + word;
}

class SequenceTest : public TextTargetTest {
  protected:
    void SetUp() override {
        TextTargetTest::SetUp();
        // The runs' pauses and polls prove nothing here.
        SetPrescribedWaitStandIn([](unsigned long) {});
        options.showAgreement = false;
        options.noUninstall = true;
    }
    void TearDown() override {
        SetPrescribedWaitStandIn(nullptr);
        TextTargetTest::TearDown();
    }

    bool LogExists() const { return fs::exists(LogFilePath().utf8_string()); }

    SequenceOptions options;
};

TEST_F(SequenceTest, DeclinedAgreementEndsWithOneBeforeAnythingIsWritten) {
    for (const NamedSequence& sequence : kBothSequences) {
        SCOPED_TRACE(sequence.name);
        options.showAgreement = true;
        RecordingPage page(text, false);
        const SequenceEnd end = sequence.run(page, options);
        ASSERT_TRUE(end.fatal());
        EXPECT_EQ(end.fatalEnd().exitCode, 1);
        EXPECT_EQ(end.fatalEnd().reason, "The agreement was declined; nothing was changed.");
        EXPECT_EQ(page.agreementsShown, 1);
        EXPECT_TRUE(page.buttons.empty());
        EXPECT_FALSE(page.done);
        EXPECT_EQ(Text(), "");
        EXPECT_FALSE(LogExists());
    }
}

TEST_F(SequenceTest, UnreachableServiceManagerEndsWithThreeAfterItsBox) {
    // A machine database that is no database.
    fs::create_directories(machine.systemDirectory() + "/config");
    tgtest::WriteFile(machine.systemDirectory() + "/config/machine.db", std::string(4096, 'x'));
    wincompat::ResetMachine();
    const std::string box =
        "  **ERROR:  Cannot open a handle to the service control manager.  Please make sure you "
        "are the administrator for this computer.";
    for (const NamedSequence& sequence : kBothSequences) {
        SCOPED_TRACE(sequence.name);
        RecordingPage page(text, true);
        SequenceEnd end = SequenceEnd::Completed();
        wxTEST_DIALOG(end = sequence.run(page, options), ExpectBox(box));
        ASSERT_TRUE(end.fatal());
        EXPECT_EQ(end.fatalEnd().exitCode, 3);
        EXPECT_EQ(end.fatalEnd().reason,
                  "Cannot open a handle to the service control manager: the machine's service "
                  "database is damaged or unreadable: The configuration registry database is "
                  "damaged. (error 1009)");
        EXPECT_EQ(page.agreementsShown, 0);
        EXPECT_TRUE(page.buttons.empty()) << "a fatal end asks nothing more of the page";
        EXPECT_FALSE(page.done);
        EXPECT_TRUE(Text().ends_with("OK\n" + Stage("Opening Service Control Manager", "ERROR\n")))
            << Text();
    }
}

TEST_F(SequenceTest, TessSvcAThatCannotBeCreatedEndsWithFive) {
    // A TessSvcA that this process keeps open stays marked for deletion once
    // the install deletes it, so its name cannot be created again, nor the
    // previous record put back.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    const std::string image = machine.systemDirectory() + "/prior.exe";
    SC_HANDLE prior =
        CreateServiceA(manager, "TessSvcA", "TessSvcA", SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(prior, nullptr) << GetLastError();
    RecordingPage page(text, true);
    SequenceEnd end = SequenceEnd::Completed();
    wxTEST_DIALOG(end = RunInstallSequence(page, options),
                  ExpectBox("  **ERROR:  Failed to create Tessaguard service: The service has "
                            "been marked for deletion.\n"));
    CloseServiceHandle(prior);
    CloseServiceHandle(manager);
    ASSERT_TRUE(end.fatal());
    EXPECT_EQ(end.fatalEnd().exitCode, 5);
    EXPECT_EQ(end.fatalEnd().reason,
              "Failed to create Tessaguard service: The service has been marked for deletion. "
              "(error 1072)");
    EXPECT_TRUE(page.buttons.empty());
    EXPECT_FALSE(page.done);
    const std::string shown = Text();
    EXPECT_NE(shown.find(Stage("Searching for TessSvcA", "Found - OK\n")), std::string::npos)
        << shown;
    // The held record cannot be put back either, and the line says so.
    EXPECT_TRUE(
        shown.ends_with(Stage("Verifying service authenticity", "OK\n") +
                        Stage("Installing Tessaguard service", "ERROR\n") +
                        Stage("Restoring previous installation",
                              "ERROR (the service could not be created again: error 1072)\n")))
        << shown;
}

TEST_F(SequenceTest, ServiceProgramThatCannotBeWrittenStopsTheInstall) {
    // A directory where the program goes: the extraction cannot rename over it.
    fs::create_directories(machine.systemDirectory() + "/TessSvcA.exe");
    RecordingPage page(text, true);
    SequenceEnd end = SequenceEnd::Completed();
    wxTEST_DIALOG(end = RunInstallSequence(page, options),
                  ExpectBox("  ERROR:  Unpacking the Tessaguard service failed."));
    EXPECT_TRUE(end.stopped());
    EXPECT_FALSE(end.fatal());
    // Only Back leads on.
    ASSERT_EQ(page.buttons.size(), 1u);
    EXPECT_EQ(page.buttons.back(), std::make_pair(false, true));
    EXPECT_FALSE(page.done);
    EXPECT_TRUE(Text().ends_with(Stage("Extracting TessSvcA service", ""))) << Text();
}

TEST_F(SequenceTest, UninstallOfNothingCompletes) {
    RecordingPage page(text, true);
    SequenceEnd end = SequenceEnd::Stopped();
    EXPECT_NO_DIALOG(end = RunUninstallSequence(page, options));
    EXPECT_TRUE(end.completed());
    EXPECT_FALSE(end.fatal());
    ASSERT_EQ(page.buttons.size(), 1u);
    EXPECT_EQ(page.buttons.back(), std::make_pair(true, true));
    EXPECT_TRUE(page.done);
    const std::string shown = Text();
    EXPECT_NE(shown.find(Stage("Searching for TessSvcA", "Not Found - OK\n")), std::string::npos)
        << shown;
    EXPECT_TRUE(shown.ends_with(Stage("Removing log directory", "OK\n") + "Finished!  ")) << shown;
}

}  // namespace
