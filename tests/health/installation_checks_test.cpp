// The installation's checks and their repair in process, on a scratch
// machine that the real build/bin/tgsvc installed into: each damage is found
// by its own check alone, marked repairable or not, and the repair leaves
// every check holding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/components.h"
#include "health/installation_checks.h"
#include "health/repair.h"
#include "install_fixture.h"

namespace tgtest {
namespace {

const char kUninstallKey[] =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";

class InstallationChecksTest : public InstallTest {
  protected:
    void SetUp() override {
        InstallTest::SetUp();
        const ChildResult install = Install();
        ASSERT_EQ(install.exitCode, 0) << install.err << ProgramLog();
    }
    void Tool(const std::vector<std::string>& args) {
        const ChildResult run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
};

std::vector<CheckKind> Failing(const std::vector<CheckResult>& results) {
    std::vector<CheckKind> failing;
    for (const CheckResult& result : results) {
        if (!result.ok) failing.push_back(result.kind);
    }
    return failing;
}

TEST_F(InstallationChecksTest, AHealthyInstallationHasNothingToRepair) {
    const std::vector<CheckResult> results = CheckInstallation();
    EXPECT_TRUE(AllHold(results));
    EXPECT_FALSE(AnythingToRepair(results));
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(CheckLine(results[0]), "TessSvcA service: OK");
}

TEST_F(InstallationChecksTest, EachDamageIsFoundByItsOwnCheckAndRepaired) {
    const struct {
        const char* name;
        CheckKind kind;
        std::function<void()> damage;
        // The label that the repair's stage for it starts with.
        const char* mend;
        // The entry's repair registers a copy of the running program, here
        // the test program: the end-to-end tests repair that one.
        bool repairedHere = true;
    } cases[] = {
        {"stopped", CheckKind::kServiceA,
         [&] {
             Tool({"sc", "stop", components::kServiceA});
         },
         "Starting TessSvcA service"},
        {"program A altered", CheckKind::kProgramA,
         [&] {
             // Replaced, not written in place: the running program's file
             // cannot be written.
             WriteFile(ServicePathA() + ".new", ReadFile(ServicePathA()) + "x");
             std::rename((ServicePathA() + ".new").c_str(), ServicePathA().c_str());
         },
         "Rewriting TessSvcA.exe"},
        {"program B missing", CheckKind::kProgramB,
         [&] { std::remove(SystemFile("TessSvcB.exe").c_str()); }, "Rewriting TessSvcB.exe"},
        {"A unauthorized", CheckKind::kFirewallA,
         [&] { RemoveFirewallAuthorization(ServicePathA()); }, "Authorizing "},
        {"B unauthorized", CheckKind::kFirewallB,
         [&] { RemoveFirewallAuthorization(SystemFile("TessSvcB.exe")); }, "Authorizing "},
        {"unregistered", CheckKind::kUninstallEntry,
         [&] {
             Tool({"reg", "delete", kUninstallKey, "/f"});
         },
         "Rewriting the uninstall entry", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const std::vector<CheckResult> found = CheckInstallation();
        EXPECT_EQ(Failing(found), std::vector<CheckKind>{c.kind});
        EXPECT_TRUE(AnythingToRepair(found));
        if (!c.repairedHere) continue;
        // The repair returns the stages it showed: its mend among them,
        // worked.
        const StageRecords stages = RepairInstallation(found);
        const auto mended = std::find_if(stages.begin(), stages.end(), [&](const RecordedStage& s) {
            return s.label.starts_with(c.mend);
        });
        ASSERT_NE(mended, stages.end()) << c.mend;
        EXPECT_EQ(mended->word, "OK");
        EXPECT_EQ(mended->kind, StageKind::kOk);
        const std::vector<CheckResult> after = CheckInstallation();
        EXPECT_TRUE(AllHold(after)) << CheckLine(after[static_cast<size_t>(c.kind)]);
    }
}

TEST_F(InstallationChecksTest, AnOlderRegisteredVersionNeedsANewInstall) {
    Tool({"reg", "add", std::string("HKLM\\") + components::kServiceKeyA, "/v",
          components::kVersionValue, "/t", "REG_DWORD", "/d", "1", "/f"});
    const std::vector<CheckResult> found = CheckInstallation();
    ASSERT_EQ(Failing(found), std::vector<CheckKind>{CheckKind::kVersion});
    EXPECT_FALSE(AnythingToRepair(found));
    EXPECT_TRUE(CheckLine(found[static_cast<size_t>(CheckKind::kVersion)])
                    .starts_with("Registered version: PROBLEM: "));
}

}  // namespace
}  // namespace tgtest
