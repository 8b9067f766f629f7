// Runs that end early, through TestServicesDialog::RunTests: an outdated
// TessSvcA closes the dialog (with its box unless no-display); a "Port" that
// stays 0 fails the port stage and then abandons the run at the first send,
// with its socket closed. Neither writes the end of the report or enables
// the buttons.
#include <gtest/gtest.h>

#include "app/dialogs/services_test_dialog.h"
#include "app/main_frame.h"
#include "common/components.h"
#include "common/error_box.h"
#include "platform/firewall.h"
#include "servicetest_fixture.h"
#include "site_settings.h"
#include "wx_testing.h"

namespace tgtest {
namespace {

class EarlyEndTest : public ServiceTestsTest {
  protected:
    void SetUp() override {
        ServiceTestsTest::SetUp();
        mainFrame = new MainFrame("", wxPoint(50, 50), wxSize(330, 400));
        dialog = new TestServicesDialog(mainFrame);
        dialog->Show();
    }
    void TearDown() override {
        dialog->Destroy();
        mainFrame->Destroy();
        mainFrame = nullptr;
        ServiceTestsTest::TearDown();
    }

    // The options as start-up sets them from the command line.
    void SetNoDisplay(bool noDisplay) {
        RunOptions options;
        options.noDisplay = noDisplay;
        options.noPrompts = noDisplay;
        mainFrame->SetRunOptions(options);
        SetErrorBoxesShown(!noDisplay);
    }

    std::string Report() const { return dialog->reportTarget->GetValue().utf8_string(); }

    void ExpectNoEnd() {
        EXPECT_EQ(Report().find("Tests finished."), std::string::npos);
        EXPECT_EQ(Report().find("------"), std::string::npos);
        EXPECT_FALSE(dialog->copyButton->IsEnabled());
        EXPECT_FALSE(dialog->okButton->IsEnabled());
    }

    TestServicesDialog* dialog = nullptr;
};

const std::string kOutdatedBox =
    std::string(
        "  **ERROR: The version of TessSvcA installed on your system is outdated.  Please "
        "first uninstall and re-install using this application.    If you still have "
        "problems, please contact Brightfold at ") +
    supportUrl + " for further support.";

class OutdatedServiceTest : public EarlyEndTest, public testing::WithParamInterface<bool> {};

TEST_P(OutdatedServiceTest, Version1027ClosesTheDialog) {
    const bool noDisplay = GetParam();
    ASSERT_NE(StartRealServiceA(), 0);
    SetValue(components::kServiceKeyA, components::kVersionValue, 1027);
    SetNoDisplay(noDisplay);

    if (noDisplay) {
        EXPECT_NO_DIALOG(dialog->RunTests());
    } else {
        wxTEST_DIALOG(dialog->RunTests(), ExpectBox(kOutdatedBox));
    }

    const std::string report = Report();
    const std::string outdated = L("Checking TessSvcA Version") + "OUTDATED (1027)\n";
    ASSERT_GE(report.size(), outdated.size());
    EXPECT_EQ(report.substr(report.size() - outdated.size()), outdated) << report;
    EXPECT_EQ(ColourAt(dialog->reportTarget, static_cast<long>(report.find("OUTDATED"))),
              wxColour(255, 0, 0));
    // Without a display, the box that was not shown is in the log instead.
    EXPECT_EQ(LoggedReport(), noDisplay ? report + kOutdatedBox + "\n" : report);
    // Closed: hidden, not deleted.
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsBeingDeleted());
    ExpectNoEnd();
}

INSTANTIATE_TEST_SUITE_P(Display, OutdatedServiceTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "NoDisplay" : "Shown";
                         });

// Fifteen looks at "Port", three seconds apart, counted rather than waited
// out.
TEST_F(EarlyEndTest, PortThatStaysZeroFailsThenTheFirstSendAbandonsTheRun) {
    ASSERT_NE(StartRealServiceA(), 0);
    SetValue(components::kServiceKeyA, components::kPortValue, 0);

    LivenessProbe probe(dialog, dialog->reportTarget);
    unsigned long waitedMs = 0;
    {
        CountedWaits waits(probe);
        wxTEST_DIALOG(dialog->RunTests(), ExpectBox(SystemErrorBoxText(
                                              "Send on client socket failed", WSAEADDRNOTAVAIL)));
        waitedMs = waits.WaitedMs();
    }
    probe.Stop();
    EXPECT_GE(waitedMs, 45000UL);
    EXPECT_GE(probe.ClicksDuring(L("Getting port for TessSvcA")), 100)
        << "the GUI runs between the looks at the port";

    const std::string system = machine_.systemDirectory();
    const std::string report = Report();
    const std::string tail =
        L("Checking firewall settings") + "ON\n" + "Is TessSvcA explicitly allowed?\n" +
        L(system + "/TessSvcA.exe") + "NO\n" + "Is TessSvcB explicitly allowed?\n" +
        L(system + "/TessSvcB.exe") + "NO\n" + L("Checking if TessSvcB is running") +
        "NOT RUNNING\n" + L("Getting port for TessSvcA") + "FAILED\n" +
        L("Opening socket for packet send") + "OK\n" + L("Sending version packet to TessSvcA") +
        "FAILED\n";
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
    // "NO" is worth noticing, no failure: blue. "FAILED" is red.
    EXPECT_EQ(ColourAt(dialog->reportTarget, static_cast<long>(report.find("NO\n"))),
              wxColour(0, 0, 255));
    EXPECT_EQ(ColourAt(dialog->reportTarget, static_cast<long>(report.find("FAILED"))),
              wxColour(255, 0, 0));
    // Abandoned: the dialog stays as it was, its socket is closed, and the
    // test copy of TessSvcB is left behind.
    EXPECT_TRUE(dialog->IsShown());
    ExpectNoEnd();
    EXPECT_EQ(UdpSocketsOfThisProcess(), 0);
    EXPECT_TRUE(FileExists(UserDirectory() + "/TessSvcB.exe"));
}

}  // namespace
}  // namespace tgtest
