// Whole runs of the test sequence through TestServicesDialog::RunTests, on a
// machine where the real build/bin/tgsvc has just installed the services:
// every stage with its word, the driver loaded by the real TessSvcB, the end
// of the report, the verdict, the buttons, the clipboard, the files left
// behind; and the GUI kept alive during the waits.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "app/dialogs/services_test_dialog.h"
#include "app/main_frame.h"
#include "common/components.h"
#include "common/log.h"
#include "servicetest_fixture.h"
#include "wx_testing.h"

namespace tgtest {
namespace {

class FullRunTest : public ServiceTestsTest {
  protected:
    void SetUp() override {
        ServiceTestsTest::SetUp();
        mainFrame = new MainFrame("", wxPoint(50, 50), wxSize(330, 400));
        dialog = new TestServicesDialog(mainFrame);
    }
    void TearDown() override {
        dialog->Destroy();
        mainFrame->Destroy();
        mainFrame = nullptr;
        ServiceTestsTest::TearDown();
    }

    // The services installed as a game installer installs them.
    void InstallServices() {
        const ChildResult install = Install();
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
        portA_ = Value(components::kServiceKeyA, components::kPortValue).value_or(0);
        ASSERT_NE(portA_, 0u);
    }

    // A healthy first run after the install, line by line.
    std::vector<std::string> HealthyReport() const {
        const std::string appData = UserDirectory();
        const std::string system = machine_.systemDirectory();
        const std::string portA = std::to_string(portA_);
        return {
            "Starting Tessaguard Service Tests (v0.992) ({*})",
            "Checking OS",
            "  {*} 64-bit",
            L("Checking TessSvcA service status") + "RUNNING",
            L("Checking TessSvcA Version") + "OK (1030)",
            "Extracting \"TessSvcB.exe\" to:",
            "   \"" + appData + "/TessSvcB.exe\"",
            L("") + "OK",
            L("Checking firewall settings") + "ON",
            "Is TessSvcA explicitly allowed?",
            L(system + "/TessSvcA.exe") + "YES",
            "Is TessSvcB explicitly allowed?",
            L(system + "/TessSvcB.exe") + "YES",
            L("Checking if TessSvcB is running") + "NOT RUNNING",
            L("Getting port for TessSvcA") + "OK (" + portA + ")",
            L("Opening socket for packet send") + "OK",
            L("Sending version packet to TessSvcA") + "SENT",
            L("Receiving version from TessSvcA") + "OK",
            "Received 21 bytes from 127.0.0.1:" + portA,
            "  Response = {n} (ms) Version = TessSvcA version 1030",
            L("Getting TessSvcB install instance") + "NOT FOUND",
            L("Sending start packet to TessSvcA") + "SENT",
            L("Waiting for packet from TessSvcA") + "OK",
            "Received 2 bytes from 127.0.0.1:" + portA,
            "  Response = {n} (ms) TessSvcB started.",
            "  Load SUCCESSFUL.",
            "Watching for TessSvcB instance change (0) CHANGED ({n})",
            L("Getting port for TessSvcB") + "OK ({n})",
            L("Sending version packet to TessSvcB") + "SENT",
            L("Receiving version from TessSvcB") + "OK",
            "Received 21 bytes from 127.0.0.1:{n}",
            "  Response = {n} (ms) Version = TessSvcB version 1030",
            L("Checking TessSvcK driver status") + "NOT FOUND",
            "Extracting new TessSvcK to:",
            "   \"" + appData + "/TessSvcK.sys\"",
            L("") + "OK",
            L("Sending load packet to TessSvcB") + "SENT",
            L("Checking TessSvcK driver status") + "RUNNING",
            L("Stopping TessSvcK") + "STOPPED",
            L("Deleting TessSvcK") + "OK",
            L("Checking TessSvcK driver status") + "DELETED",
            L("Manually stopping TessSvcB") + "STOPPED",
            L("Removing test TessSvcB file ") + "OK",
            "",
            "----------------------------------",
            "  Tests finished.",
        };
    }

    // What a healthy run leaves: the report also in the log, TessSvcB
    // stopped, the driver's entry gone, the test copy of TessSvcB gone and
    // the driver copy kept, no socket open.
    void ExpectHealthyAftermath(wxTextCtrl* report) {
        const std::string text = report->GetValue().utf8_string();
        EXPECT_EQ(LoggedReport(), text);
        EXPECT_EQ(State(components::kServiceB), static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_TRUE(IsGone(components::kServiceK));
        EXPECT_FALSE(FileExists(UserDirectory() + "/TessSvcB.exe"));
        EXPECT_TRUE(FileExists(UserDirectory() + "/TessSvcK.sys"));
        EXPECT_EQ(UdpSocketsOfThisProcess(), 0);
        // The start reply's time counts from the start of the run, like the
        // version reply's before it, which includes stage 1's 4 s.
        const std::vector<long> times = NumbersAfter(text, "Response = ");
        ASSERT_EQ(times.size(), 3u);
        EXPECT_GE(times[0], 4000);
        EXPECT_GT(times[1], times[0]);
        EXPECT_LT(times[2], 45000);
    }

    DWORD portA_ = 0;
    TestServicesDialog* dialog = nullptr;
};

std::string ClipboardText() {
    std::string text = "<no text on the clipboard>";
    if (!wxTheClipboard->Open()) return "<clipboard not opened>";
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
    wxTheClipboard->Close();
    return text;
}

TEST_F(FullRunTest, HealthyRunInTheShownDialogReportsEveryStageAndEndsWithTheSuccessBox) {
    ASSERT_NO_FATAL_FAILURE(InstallServices());
    dialog->Show();
    LivenessProbe probe(dialog, dialog->reportTarget);
    probe.Watch(dialog->copyButton);
    probe.Watch(dialog->okButton);

    wxTEST_DIALOG(dialog->RunTests(), ExpectBox("  Tests completed successfully without error."));
    probe.Stop();

    const std::string report = dialog->reportTarget->GetValue().utf8_string();
    ExpectReportLines(report, HealthyReport());
    ExpectHealthyAftermath(dialog->reportTarget);
    // Result words in green, labels in black.
    const long running = static_cast<long>(report.find("RUNNING"));
    EXPECT_EQ(ColourAt(dialog->reportTarget, running), wxColour(0, 255, 0));
    EXPECT_EQ(ColourAt(dialog->reportTarget, running - 3), wxColour(0, 0, 0));

    // The buttons: disabled during the whole run, usable at its end; the
    // dialog stays open.
    ASSERT_FALSE(probe.clicks().empty());
    for (const LivenessProbe::Click& click : probe.clicks()) {
        EXPECT_FALSE(click.anyWatchedEnabled) << "during \"" << click.lastLine << "\"";
    }
    EXPECT_TRUE(dialog->copyButton->IsEnabled());
    EXPECT_TRUE(dialog->okButton->IsEnabled());
    EXPECT_TRUE(dialog->IsShown());

    // The GUI handled clicks during every kind of wait that a healthy run
    // is sure to make.
    for (const std::string& during : {
             L("Checking TessSvcA service status") + "RUNNING",  // stage 1's 4 s
             std::string("  Response = "),                       // 1 s after TessSvcA's version
             L("Sending load packet to TessSvcB") + "SENT",      // 4 s for the driver to load
             L("Checking TessSvcK driver status"),               // looking for the loaded driver
             L("Stopping TessSvcK") + "STOPPED",                 // 4 s before the delete
             L("Deleting TessSvcK") + "OK",                      // 4 s after it
             L("Checking TessSvcK driver status") + "DELETED",   // stage 16's 1 s
             L("Manually stopping TessSvcB") + "STOPPED",        // stage 17's 1 s
         }) {
        EXPECT_GE(probe.ClicksDuring(during), 3) << "while \"" << during << "\"";
    }

    // Copy: the complete report, as plain text.
    wxCommandEvent copy(wxEVT_BUTTON, dialog->copyButton->GetId());
    copy.SetEventObject(dialog->copyButton);
    dialog->copyButton->GetEventHandler()->ProcessEvent(copy);
    EXPECT_EQ(ClipboardText(), report);
}

// The test page's way: the dialog stays hidden, its report goes to the
// page's text control, and no-prompts keeps the verdict box away. A second
// run on the same machine finds TessSvcB installed and stopped, and its
// instance changing again.
TEST_F(FullRunTest, HiddenDialogReportsIntoAnotherControlWithoutAVerdictBox) {
    ASSERT_NO_FATAL_FAILURE(InstallServices());
    RunOptions noPrompts;
    noPrompts.noPrompts = true;
    mainFrame->SetRunOptions(noPrompts);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        TestServicesDialog* hidden = new TestServicesDialog(mainFrame);
        hidden->reportTarget = text;
        text->Clear();

        EXPECT_NO_DIALOG(hidden->RunTests());

        EXPECT_FALSE(hidden->IsShown());
        EXPECT_TRUE(hidden->FindWindow("text") != nullptr);
        EXPECT_TRUE(static_cast<wxTextCtrl*>(hidden->FindWindow("text"))->GetValue().empty());
        EXPECT_TRUE(hidden->copyButton->IsEnabled());
        EXPECT_TRUE(hidden->okButton->IsEnabled());
        std::vector<std::string> expected = HealthyReport();
        if (round == 2) {
            for (std::string& line : expected) {
                if (line == L("Checking if TessSvcB is running") + "NOT RUNNING") {
                    line = L("Checking if TessSvcB is running") + "STOPPED";
                } else if (line == L("Getting TessSvcB install instance") + "NOT FOUND") {
                    line = L("Getting TessSvcB install instance") + "OK";
                } else if (line.rfind("Watching for TessSvcB instance change", 0) == 0) {
                    line = "Watching for TessSvcB instance change ({n}) CHANGED ({n})";
                }
            }
        }
        ExpectReportLines(Report(), expected);
        ExpectHealthyAftermath(text);
        if (round == 2) {
            const std::string report = Report();
            const std::vector<long> before = NumbersAfter(report, "instance change (");
            const std::vector<long> after = NumbersAfter(report, "CHANGED (");
            ASSERT_EQ(before.size(), 1u);
            ASSERT_EQ(after.size(), 1u);
            EXPECT_NE(before[0], after[0]);
            EXPECT_NE(before[0], 0);
        }
        hidden->Destroy();
    }
}

}  // namespace
}  // namespace tgtest
