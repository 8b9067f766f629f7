// Every wizard title carries the version and the game title; the progress
// pages' step counts follow the mode.
#include <gtest/gtest.h>

#include "app/main_wizard.h"
#include "app_fixture.h"

namespace {

using TitlesTest = AppFixture;

// Compares window titles with this prefix followed by a step text. The titles depend on two pieces
// of state: the run options, which Evaluate sets, and the global installMode, which the test sets
// itself. The prefix is written out, so a new version or game title has to be changed here too.
const std::string kPrefix = "Tessaguard Service Setup v0.992 Ashen Meridian - ";

TEST_F(TitlesTest, TheWizardStartsAtStepOneOfThree) {
    EXPECT_EQ(mainFrame->wizard->GetTitle().utf8_string(), kPrefix + "Step 1 of 3");
}

TEST_F(TitlesTest, ProgressPagesCountTheirStepsByMode) {
    // Naming the action on the command line saves one step: "2 of 3" becomes "1 of 2" when
    // installing. Skipping the tests does not change the count.
    struct Case {
        std::vector<std::string> args;
        bool installing;
        std::string installPage, testPage;
    } cases[] = {
        {{"-i"}, true, "Step 1 of 2 - Installing", "Step 2 of 2 - Installing"},
        {{}, true, "Step 2 of 3 - Installing", "Step 3 of 3 - Installing"},
        {{"-u"}, false, "Step 1 of 1 - Un-installing", "Step 3 of 3 - Un-installing"},
        {{}, false, "Step 2 of 2 - Un-installing", "Step 3 of 3 - Un-installing"},
        {{"-i", "--skip-tests"}, true, "Step 1 of 2 - Installing", "Step 2 of 2 - Installing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Evaluate(c.args);
        // Set after Evaluate, so the table has the last word; the empty command line appears with
        // both modes.
        installMode = c.installing;
        EXPECT_EQ(InstallPageTitle().utf8_string(), kPrefix + c.installPage);
        EXPECT_EQ(TestPageTitle().utf8_string(), kPrefix + c.testPage);
    }
    // A global that outlives the test, so it is put back for the ones that follow.
    installMode = true;
}

}  // namespace
