// The decisions of a re-install that cannot finish and of the run after one
// that was killed, without carrying them out: what goes back into the
// service record and whether it starts, and what becomes of a backup of
// TessSvcA.exe that an interrupted run left.
#include <gtest/gtest.h>

#include <string>

#include "common/components.h"
#include "engine/kept_program.h"
#include "engine/previous_installation.h"
#include "scratch_machine.h"

namespace {

TEST(LeftoverDecision, TheAuthenticProgramWinsAndNothingIsLostWithoutABackup) {
    struct Case {
        bool backup, programAuthentic, backupAuthentic;
        LeftoverStep step;
    } const cases[] = {
        {false, false, false, LeftoverStep::kNone},
        {false, true, false, LeftoverStep::kNone},
        // Killed after the new program was written: it stays.
        {true, true, true, LeftoverStep::kFinish},
        {true, true, false, LeftoverStep::kFinish},
        // Killed between the move aside and the new program: the old goes back.
        {true, false, true, LeftoverStep::kRollBack},
        // Neither can run: the backup goes, a program is written anew.
        {true, false, false, LeftoverStep::kDropBackup},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideLeftover(c.backup, c.programAuthentic, c.backupAuthentic), c.step)
            << c.backup << c.programAuthentic << c.backupAuthentic;
    }
}

class RestorePlanTest : public testing::Test {
  protected:
    PreviousInstallation Found(const std::string& image, bool running, bool kept) const {
        PreviousInstallation previous;
        previous.found = true;
        previous.record.type = SERVICE_WIN32_OWN_PROCESS;
        previous.record.startType = SERVICE_DEMAND_START;  // as an administrator changed it
        previous.record.errorControl = SERVICE_ERROR_SEVERE;
        previous.record.image = image;
        previous.record.displayName = "TessSvcA (site)";
        previous.running = running;
        previous.programKept = kept;
        return previous;
    }

    tgtest::ScratchMachine machine_;
};

TEST_F(RestorePlanTest, TheRecordGoesBackAsFoundAndStartsOnlyIfItRan) {
    const std::string system = components::ServiceImagePathA();
    struct Case {
        std::string image;
        bool running, kept, recordThere;
        std::string restoredImage;
    } const cases[] = {
        {system, true, true, false, system},
        {"\"" + system + "\"", true, false, true, "\"" + system + "\""},
        {system, false, true, true, system},
        // Another program in the record is never put back into it.
        {"/home/user/TessSvcA.exe", true, true, false, system},
        {"\"" + system + "\" --other", true, true, true, system},
    };
    for (const Case& c : cases) {
        const RestorePlan plan = PlanRestore(Found(c.image, c.running, c.kept), c.recordThere);
        EXPECT_EQ(plan.putBackProgram, c.kept) << c.image;
        EXPECT_EQ(plan.createRecord, !c.recordThere) << c.image;
        EXPECT_EQ(plan.start, c.running) << c.image;
        EXPECT_EQ(plan.record.image, c.restoredImage);
        EXPECT_EQ(plan.record.startType, static_cast<DWORD>(SERVICE_DEMAND_START)) << c.image;
        EXPECT_EQ(plan.record.errorControl, static_cast<DWORD>(SERVICE_ERROR_SEVERE)) << c.image;
        EXPECT_EQ(plan.record.displayName, "TessSvcA (site)") << c.image;
    }
}

}  // namespace
