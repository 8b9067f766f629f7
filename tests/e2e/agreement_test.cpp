// The agreement before an install, as a player meets it: accepting goes on,
// declining ends the program with exit code 1 before anything has changed.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/components.h"
#include "install_fixture.h"
#include "x11_windows.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts the real program in a GUI session, waits for the agreement dialog, answers it by keyboard
// and then checks the exit code, the log and the machine. Accepting must lead to a complete
// install, declining to an untouched machine. Agreement hands over the dialog and must come before
// any key press; Finish collects the result afterwards.
const char kAgreementTitle[] = "Tessaguard End User License Agreement";

class AgreementTest : public InstallTest {
  protected:
    // The agreement dialog of `session`, once it is shown.
    std::optional<Window> Agreement(GuiSession& session) {
        // Empty when no box came; callers must check that before they use the window.
        std::optional<Window> box = session.NextBox();
        if (box) {
            EXPECT_EQ(WindowTitle(*box), kAgreementTitle);
        }
        return box;
    }

    // Nothing of the install is on the machine.
    void ExpectUntouched() {
        EXPECT_TRUE(IsGone(components::kServiceA));
        EXPECT_FALSE(fs::exists(ServicePathA()));
        EXPECT_FALSE(fs::exists(SystemFile("tgsvc")));
        EXPECT_FALSE(
            KeyExists("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc"));
    }
};

TEST_F(AgreementTest, WithoutADisplayTheAgreementIsTheOneWindowAndAcceptingInstalls) {
    // Without the switch that accepts the agreement the question still has to be asked, even when
    // the display is hidden.
    GuiSession session(Tgsvc({"-i", "--no-display", "--skip-tests"}));
    std::optional<Window> agreement = Agreement(session);
    ASSERT_TRUE(agreement);
    SaveScreenshot(*agreement, "agreement");
    // A very short wait is enough: the agreement is already up, and no wizard is the expected
    // answer.
    EXPECT_FALSE(session.Wizard(1ms)) << "the wizard stays hidden";
    PressKeys(*agreement, "alt+a");
    ChildResult result = session.Finish(120s);
    EXPECT_EQ(result.exitCode, 0) << result.err << ProgramLog();
    EXPECT_EQ(ProgressText(), FirstInstallText(machine_.systemDirectory()));
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(AgreementTest, DecliningEndsWithOneAndChangesNothing) {
    // Both rounds use the same machine, so the second also starts from what the first left behind.
    for (const char* decline : {"alt+d", "Escape"}) {
        GuiSession session(Tgsvc({"-i"}));
        std::optional<Window> agreement = Agreement(session);
        ASSERT_TRUE(agreement) << decline;
        PressKeys(*agreement, decline);
        const ChildResult result = session.Finish();
        EXPECT_EQ(result.exitCode, 1) << decline;
        const std::string reason = "The agreement was declined; nothing was changed.\n";
        EXPECT_EQ(result.err, "tgsvc: " + reason) << decline;
        // The line end in front demands that the reason begins on a line of its own in the log.
        EXPECT_TRUE(ProgramLog().ends_with("\n  **ERROR:  " + reason)) << ProgramLog();
        ExpectUntouched();
    }
}

}  // namespace
}  // namespace tgtest
