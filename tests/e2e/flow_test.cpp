// The whole program as players and game installers use it, in real windows:
// the wizard from its first page through the install and the tests, the
// uninstall with its confirmation, the cancel question, and the direct modes
// of the command line. Each page and dialog leaves its picture under
// build/screenshots/.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/components.h"
#include "install_fixture.h"
#include "x11_windows.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kTitle = "Tessaguard Service Setup v0.992 Ashen Meridian - ";
const char kTestsFinished[] = "  Tests finished.\n";

class FlowTest : public InstallTest {
  protected:
    bool LogEndsWith(const std::string& tail, std::chrono::milliseconds limit = 60s) {
        return WaitFor([&] { return ProgramLog().ends_with(tail); }, limit);
    }
    bool LogHas(const std::string& text, std::chrono::milliseconds limit = 90s) {
        return WaitFor([&] { return ProgramLog().find(text) != std::string::npos; }, limit);
    }
    // The next box of `session`, checked by its title, then dismissed.
    void Expect(GuiSession& session, const std::string& title, const char* picture = nullptr) {
        std::optional<Window> box = session.NextBox(90s);
        ASSERT_TRUE(box) << "no box " << title;
        EXPECT_EQ(WindowTitle(*box), title);
        if (picture) SaveScreenshot(*box, picture);
        session.Dismiss(*box);
    }
    // The next box, answered with `keys`.
    void Answer(GuiSession& session, const std::string& title, const std::string& keys,
                const char* picture = nullptr) {
        std::optional<Window> box = session.NextBox(30s);
        ASSERT_TRUE(box) << "no box " << title;
        EXPECT_EQ(WindowTitle(*box), title);
        if (picture) SaveScreenshot(*box, picture);
        PressKeys(*box, keys);
        EXPECT_TRUE(WaitFor([&] { return WindowGone(*box); }, 10s));
    }
};

TEST_F(FlowTest, WizardInstallsTestsAndFinishesThenUninstallsAfterConfirmation) {
    {
        GuiSession session(Tgsvc({}));
        std::optional<Window> wizard = session.Wizard();
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(session.WaitForWizardTitle(kTitle + "Step 1 of 3"));
        EXPECT_TRUE(SaveScreenshot(*wizard, "page-choose-action")) << "the page never showed";
        PressKeys(*wizard, "alt+n");
        Answer(session, "Tessaguard End User License Agreement", "alt+a", "dialog-agreement");
        ASSERT_TRUE(session.WaitForWizardTitle(kTitle + "Step 2 of 3 - Installing"));
        ASSERT_TRUE(LogEndsWith("Please click \"Next\" to test the Tessaguard services."))
            << ProgramLog();
        EXPECT_TRUE(SaveScreenshot(*wizard, "page-install-finished"));
        PressKeys(*wizard, "alt+n");
        ASSERT_TRUE(session.WaitForWizardTitle(kTitle + "Step 3 of 3 - Installing"));
        Expect(session, "");  // the verdict: wxGTK leaves a plain box's caption empty
        EXPECT_TRUE(LogEndsWith(kTestsFinished)) << ProgramLog();
        EXPECT_TRUE(SaveScreenshot(*wizard, "page-tests-finished"));
        PressKeys(*wizard, "Return");  // Finish
        EXPECT_EQ(session.Finish().exitCode, 0);
    }
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));

    {
        // Installed: the tests are offered on the first page, in a dialog
        // over the wizard that takes real clicks while the wizard runs; a
        // second click after a finished run replaces the dialog.
        GuiSession session(Tgsvc({}));
        std::optional<Window> wizard = session.Wizard();
        ASSERT_TRUE(wizard);
        WaitUntilDrawn(*wizard);  // a key pressed before is lost on a slow start
        std::optional<Window> previous;
        for (int click = 0; click < 2; ++click) {
            PressKeys(*wizard, "alt+t");
            std::optional<Window> results = session.NextBox(30s);
            ASSERT_TRUE(results);
            EXPECT_EQ(WindowTitle(*results), "Tessaguard Services Test");
            if (previous) {
                EXPECT_TRUE(WindowGone(*previous)) << "the earlier dialog stays";
            }
            Expect(session, "");
            if (click == 0) {
                SaveScreenshot(*results, "dialog-test-results");
                // Centred on the wizard, not at the screen's corner.
                const Geometry over = WindowGeometry(*wizard), dialog = WindowGeometry(*results);
                EXPECT_NEAR(dialog.x + dialog.width / 2, over.x + over.width / 2, 2);
                EXPECT_NEAR(dialog.y + dialog.height / 2, over.y + over.height / 2, 2);
                // Copy (at 130, 350): the whole report, for another program.
                ClickAt(*results, 150, 360);
                EXPECT_TRUE(
                    WaitFor([] { return ClipboardText().ends_with("  Tests finished.\n"); }, 10s))
                    << ClipboardText();
                EXPECT_TRUE(ClipboardText().starts_with("Starting Tessaguard Service Tests"))
                    << ClipboardText();
                ClickAt(*results, 250, 360);  // OK, at 230, 350
                EXPECT_TRUE(WaitFor([&] { return WindowGone(*results); }, 10s)) << "OK";
            } else {
                PressKeys(*results, "Escape");
                EXPECT_TRUE(WaitFor([&] { return WindowGone(*results); }, 10s)) << "Escape";
            }
            previous = results;
        }
        // The wizard still answers: the choice moves to the uninstall.
        PressKeys(*wizard, "Down space");
        EXPECT_TRUE(session.WaitForWizardTitle(kTitle + "Step 1 of 2"));
        PressKeys(*wizard, "Escape");
        EXPECT_FALSE(session.NextBox(2s)) << "TessSvcA is installed: no warning";
        EXPECT_EQ(session.Finish().exitCode, 0);
    }

    GuiSession session(Tgsvc({}));
    std::optional<Window> wizard = session.Wizard();
    ASSERT_TRUE(wizard);
    PressKeys(*wizard, "Down space");
    ASSERT_TRUE(session.WaitForWizardTitle(kTitle + "Step 1 of 2"));
    PressKeys(*wizard, "alt+n");
    Answer(session, "Un-Install Tessaguard Service", "alt+n", "dialog-confirm-uninstall");
    EXPECT_TRUE(session.WaitForWizardTitle(kTitle + "Step 1 of 2")) << "No stays on the page";
    PressKeys(*wizard, "alt+n");
    Answer(session, "Un-Install Tessaguard Service", "alt+y");
    Answer(session, "Tessaguard End User License Agreement", "alt+a");
    ASSERT_TRUE(session.WaitForWizardTitle(kTitle + "Step 2 of 2 - Un-installing"));
    ASSERT_TRUE(LogEndsWith("Finished!  ")) << ProgramLog();
    PressKeys(*wizard, "Return");  // the uninstall page is the last: Finish
    EXPECT_EQ(session.Finish().exitCode, 0);
    EXPECT_TRUE(IsGone(components::kServiceA));
}

TEST_F(FlowTest, CancelQuestionOnAProgressPage) {
    GuiSession session(Tgsvc({"-i", "--i-accept-the-tg-eula", "--skip-tests"}));
    std::optional<Window> wizard = session.Wizard();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(LogEndsWith("Please click \"Next\" to test the Tessaguard services."));
    PressKeys(*wizard, "Escape");
    Answer(session, "Question", "alt+n", "dialog-cancel-question");
    EXPECT_TRUE(session.Running()) << "No leaves the wizard alone";
    PressKeys(*wizard, "Escape");
    Answer(session, "Question", "alt+y");
    EXPECT_EQ(session.Finish().exitCode, 0);
    EXPECT_FALSE(session.NextBox(1s)) << "no warning after a confirmed cancel";
}

// The direct modes of game installers, each with what it must leave.
TEST_F(FlowTest, DirectModesRunByThemselves) {
    struct Case {
        std::vector<std::string> args;
        std::string logEnd;
        bool windowShown;
        int exitCode = 0;
    };
    const std::string missing = machine_.root() + "/missing";
    const std::string notWhole =
        "The services were installed, but the uninstaller copy could not "
        "be made in \"" +
        missing + "\", so the program is not registered for removal.";
    const Case cases[] = {
        {{"-i", "--no-prompts", "--i-accept-the-tg-eula"}, kTestsFinished, true},
        {{"-i", "--no-prompts", "--i-accept-the-tg-eula", "--skip-tests"},
         "Please click \"Next\" to test the Tessaguard services.",
         true},
        {{"-u", "--no-prompts"}, "Finished!  ", true},
        // Without a display the verdict goes into the log.
        {{"-i", "--no-display", "--i-accept-the-tg-eula"},
         std::string(kTestsFinished) + "  Tests completed successfully without error.\n",
         false},
        // The exit code of a direct run with windows tells the truth too.
        {{"-i", "--no-prompts", "--i-accept-the-tg-eula", "--skip-tests",
          "--uninstaller-path=" + missing},
         "\n  **ERROR:  " + notWhole + "\n",
         true,
         9},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        GuiSession session(Tgsvc(c.args));
        // Nobody answers: no box may wait for an answer, the verdict's
        // included. A box that comes anyway is named and pictured.
        std::string boxes;
        bool wizardSeen = false;
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        while (session.Running() && std::chrono::steady_clock::now() < deadline) {
            if (std::optional<Window> box = session.NextBox(200ms)) {
                boxes += "\"" + WindowTitle(*box) + "\" ";
                SaveScreenshot(*box, "unexpected-box");
                session.Dismiss(*box);
            }
            if (!wizardSeen) wizardSeen = session.Wizard(1ms).has_value();
        }
        ChildResult result = session.Finish(10s);
        EXPECT_EQ(result.exitCode, c.exitCode) << label << result.err;
        EXPECT_EQ(boxes, "") << label << ProgramLog();
        EXPECT_EQ(wizardSeen, c.windowShown) << label;
        EXPECT_TRUE(ProgramLog().ends_with(c.logEnd)) << label << ProgramLog();
    }
}

}  // namespace
}  // namespace tgtest
