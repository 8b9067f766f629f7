// The wizard as a user meets it: the administrator check, the titles, the
// first page's choices, and a cancel on the first page. The real
// build/bin/tgsvc in a fresh machine root, driven through its windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32.h"
#include "tgsvc_run.h"
#include "x11_windows.h"

namespace {

const char kTitleStep1of3[] = "Tessaguard Service Setup v0.992 Ashen Meridian - Step 1 of 3";
const char kTitleStep1of2[] = "Tessaguard Service Setup v0.992 Ashen Meridian - Step 1 of 2";

class WizardTest : public testing::Test {
  protected:
    // Registers TessSvcA as an installed (not running) service.
    void InstallServiceA() {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr);
        SC_HANDLE service = CreateServiceA(
            manager, "TessSvcA", "TessSvcA", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
            SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, tgtest::BinPath("service_stub").c_str(),
            nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(service, nullptr) << GetLastError();
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }

    // Presses Escape on the wizard (its Cancel button).
    void Cancel(tgtest::GuiSession& session) {
        std::optional<tgtest::Window> wizard = session.Wizard();
        ASSERT_TRUE(wizard);
        tgtest::PressKeys(*wizard, "Escape");
    }

    tgtest::ScratchMachine machine;
};

TEST_F(WizardTest, NonAdministratorIsRefusedWithSix) {
    // Any user may write the log directory of this machine, so the refusal
    // is the only thing that stops the run.
    const std::string logDirectory = machine.systemDirectory() + "/LogFiles/Tessaguard";
    std::filesystem::create_directories(logDirectory);
    for (const std::string& dir : {machine.systemDirectory() + "/LogFiles", logDirectory}) {
        std::filesystem::permissions(dir, std::filesystem::perms::all);
    }
    tgtest::BoxedRun shown = tgtest::RunDismissingBoxes(tgtest::TgsvcOptionsAsNobody(machine, {}));
    EXPECT_EQ(shown.result.exitCode, 6) << shown.result.err;
    EXPECT_EQ(shown.boxes, 1) << "the Administrator box";

    tgtest::GuiSession hidden(tgtest::TgsvcOptionsAsNobody(machine, {"-i", "--no-display"}));
    EXPECT_FALSE(hidden.NextBox(std::chrono::seconds(5))) << "no box with no-display";
    EXPECT_FALSE(hidden.Wizard(std::chrono::milliseconds(1)));
    EXPECT_EQ(hidden.Finish().exitCode, 6);
}

TEST_F(WizardTest, TitleFollowsTheChoiceOnTheFirstPage) {
    InstallServiceA();
    tgtest::GuiSession session(tgtest::TgsvcOptions(machine, {}));
    std::optional<tgtest::Window> wizard = session.Wizard();
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(session.WaitForWizardTitle(kTitleStep1of3));
    tgtest::SaveScreenshot(*wizard, "wizard-choose-action");
    tgtest::PressKeys(*wizard, "Down space");  // the radio box has the focus: choose uninstall
    EXPECT_TRUE(session.WaitForWizardTitle(kTitleStep1of2)) << tgtest::WindowTitle(*wizard);
    tgtest::PressKeys(*wizard, "Up space");
    EXPECT_TRUE(session.WaitForWizardTitle(kTitleStep1of3)) << tgtest::WindowTitle(*wizard);
    Cancel(session);
    EXPECT_FALSE(session.NextBox(std::chrono::seconds(2))) << "TessSvcA is installed: no warning";
    EXPECT_EQ(session.Finish().exitCode, 0);
}

TEST_F(WizardTest, CancelWithoutTheServiceWarnsItWasNotInstalled) {
    tgtest::GuiSession session(tgtest::TgsvcOptions(machine, {}));
    Cancel(session);
    std::optional<tgtest::Window> box = session.NextBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(tgtest::WindowTitle(*box), "Installation Canceled");
    session.Dismiss(*box);
    EXPECT_EQ(session.Finish().exitCode, 0);
}

TEST_F(WizardTest, CancelAfterGoingBackFromAnUninstallWarnsItWasNotRemoved) {
    InstallServiceA();
    tgtest::GuiSession session(
        tgtest::TgsvcOptions(machine, {"--skip-tests", "--i-accept-the-tg-eula"}));
    std::optional<tgtest::Window> wizard = session.Wizard();
    ASSERT_TRUE(wizard);
    tgtest::PressKeys(*wizard, "Down space");
    ASSERT_TRUE(session.WaitForWizardTitle(kTitleStep1of2));
    tgtest::PressKeys(*wizard, "alt+n");  // Next: the removal is confirmed first
    std::optional<tgtest::Window> confirm = session.NextBox();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(tgtest::WindowTitle(*confirm), "Un-Install Tessaguard Service");
    tgtest::SaveScreenshot(*confirm, "wizard-confirm-uninstall");
    tgtest::PressKeys(*confirm, "alt+y");
    ASSERT_TRUE(
        tgtest::WaitFor([&] { return tgtest::WindowGone(*confirm); }, std::chrono::seconds(5)));
    // The uninstall runs on the next page; Back once it has finished.
    ASSERT_TRUE(tgtest::WaitFor(
        [&] { return tgtest::ReadFile(tgtest::LogPath(machine)).ends_with("Finished!  "); },
        std::chrono::seconds(30)))
        << tgtest::ReadFile(tgtest::LogPath(machine));
    tgtest::PressKeys(*wizard, "alt+b");  // Back to the first page
    ASSERT_TRUE(session.WaitForWizardTitle(kTitleStep1of2));
    Cancel(session);
    std::optional<tgtest::Window> box = session.NextBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(tgtest::WindowTitle(*box), "Uninstall Canceled");
    session.Dismiss(*box);
    EXPECT_EQ(session.Finish().exitCode, 0);
}

TEST_F(WizardTest, UnreachableServiceManagerEndsWithThreeWhileThePagesAreBuilt) {
    // A machine database that is not a database: the manager cannot be opened.
    std::filesystem::create_directories(machine.systemDirectory() + "/config");
    tgtest::WriteFile(machine.systemDirectory() + "/config/machine.db", std::string(4096, 'x'));
    const std::string reason =
        "Cannot open a handle to the service control manager: the machine's service database is "
        "damaged or unreadable: The configuration registry database is damaged. (error 1009)";
    tgtest::GuiSession session(tgtest::TgsvcOptions(machine, {}));
    std::optional<tgtest::Window> box = session.NextBox();
    ASSERT_TRUE(box);
    session.Dismiss(*box);
    const tgtest::ChildResult shown = session.Finish();
    EXPECT_EQ(shown.exitCode, 3);
    EXPECT_EQ(shown.err, "tgsvc: " + reason + "\n");
    EXPECT_TRUE(
        tgtest::ReadFile(tgtest::LogPath(machine)).ends_with("  **ERROR:  " + reason + "\n"))
        << tgtest::ReadFile(tgtest::LogPath(machine));

    tgtest::GuiSession hidden(tgtest::TgsvcOptions(machine, {"-u", "--no-display"}));
    EXPECT_FALSE(hidden.NextBox(std::chrono::seconds(5))) << "no box with no-display";
    EXPECT_EQ(hidden.Finish().exitCode, 3);
}

}  // namespace
