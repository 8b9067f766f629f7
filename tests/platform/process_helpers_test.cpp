// The administrator, privilege and process helpers against real users,
// capabilities and processes: a probe program runs them under setpriv with a
// user or capability taken away; stand-in processes (copies of sleep under
// service-like names) are found and ended by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/process.h"
#include "scratch_machine.h"
#include "stand_in_process.h"

namespace {

using namespace tgtest;

// The probe is appended after these arguments, so setpriv changes user and then runs it. setpriv
// refuses to change the group unless it is told what to do with the supplementary groups; clearing
// them also keeps root's groups from reaching the probe.
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// Root without one capability: out of the bounding and inheritable sets, so
// that the probe's exec leaves it out of the permitted set.
std::vector<std::string> WithoutCapability(const std::string& capability) {
    return {"setpriv", "--bounding-set=-" + capability, "--inh-caps=-" + capability};
}

// Puts the probe and its arguments after the prefix, so a prefix has to be a command that runs the
// rest of its line; an empty one starts the probe directly with the test's own rights. The exit
// code check does not stop the test: after a failed run the output is still returned and compared.
std::string RunProbe(const std::vector<std::string>& prefix, const std::vector<std::string>& args) {
    ChildOptions options;
    options.argv = prefix;
    options.argv.push_back(BinPath("process_helpers_probe"));
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    ChildResult result = RunChild(options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// Skipping in SetUp keeps the test body from running, but the fixture has been constructed by
// then, so members of derived fixtures are created and destroyed even in a skipped test.
class RootOnly : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run as other users and capabilities";
    }
};

TEST(IsWow64, NativeProcessIsNotEmulated) {
    EXPECT_EQ(IsWow64(), 0);
}

using IsUserAdmin_ = RootOnly;
// The last case keeps user 0 while taking away every capability and still expects admin=1, so the
// answer must come from the user id and not from what that user may do.
TEST_F(IsUserAdmin_, IsTheEffectiveUserZero) {
    EXPECT_NE(IsUserAdmin(), 0);
    struct Case {
        const char* what;
        std::vector<std::string> prefix;
        const char* output;
    } cases[] = {
        {"root", {}, "admin=1\n"},
        {"user 65534", kAsNobody, "admin=0\n"},
        {"root without capabilities",
         {"setpriv", "--bounding-set=-all", "--inh-caps=-all"},
         "admin=1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunProbe(c.prefix, {"admin"}), c.output) << c.what;
}

TEST(EnablePrivileges, LimitBelowOneLeavesTheBufferAlone) {
    for (int limit : {0, -1}) {
        char buffer[8];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(EnablePrivileges(buffer, limit), 0) << limit;
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '#')) << limit;
    }
}

using EnablePrivileges_ = RootOnly;
// This suite has its own name because googletest does not allow TEST and TEST_F in one suite; the
// limit test above thereby still runs without root.
TEST_F(EnablePrivileges_, RootGetsAllFiveAndAnEmptyText) {
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(EnablePrivileges(buffer, 15), 1);
    // The explicit length matters: built from the pointer alone, the string would end at the zero
    // in the first byte and the 15 filler bytes would go unchecked.
    EXPECT_EQ(std::string(buffer, sizeof buffer), '\0' + std::string(15, '#'))
        << "only the first byte is written";
}

// The buffer as the probe prints it: the text, zeros up to the limit, and
// the caller's byte after the limit untouched.
std::string ExpectedBuffer(const std::string& text, size_t limit) {
    // With the 33-character SeDebugPrivilege text, a limit of 10 gives "Could not " and then "#",
    // with no terminating zero. A limit of 33 gives the whole text, again without a zero, and 1024
    // adds 991 zeros.
    std::string buffer = text.substr(0, limit);
    for (size_t i = buffer.size(); i < limit; ++i) buffer += "\\0";
    return buffer + "#";
}

// Each case takes away one capability, so its effective list is the part of the full list before
// that one: without audit_control, sys_ptrace and sys_module remain raised. The names must stand
// in the order of the probe's table, since the probe prints them in that order.
TEST_F(EnablePrivileges_, StopsAtTheFirstPrivilegeNotHeld) {
    const std::string all = "sys_ptrace,sys_module,audit_control,perfmon,sys_admin";
    struct Case {
        const char* what;
        std::vector<std::string> prefix;
        int limit;
        int result;
        std::string text;
        // The capabilities effective afterwards (all were lowered before):
        // the ones enabled before the stop, none after it.
        std::string effective;
    } cases[] = {
        {"root", {}, 1024, 1, "", all},
        {"root without sys_ptrace", WithoutCapability("sys_ptrace"), 1024, 0,
         "Could not enable SeDebugPrivilege", ""},
        {"root without sys_module", WithoutCapability("sys_module"), 1024, 0,
         "Could not enable SeLoadDriverPrivilege", "sys_ptrace"},
        {"root without audit_control", WithoutCapability("audit_control"), 1024, 0,
         "Could not enable SeSecurityPrivilege", "sys_ptrace,sys_module"},
        {"root without perfmon", WithoutCapability("perfmon"), 1024, 0,
         "Could not enable SeProfileSingleProcessPrivilege", "sys_ptrace,sys_module,audit_control"},
        {"root without sys_admin", WithoutCapability("sys_admin"), 1024, 0,
         "Could not enable SeSystemEnvironmentPrivilege",
         "sys_ptrace,sys_module,audit_control,perfmon"},
        {"user 65534, who holds none", kAsNobody, 1024, 0, "Could not enable SeDebugPrivilege", ""},
        {"a text longer than the limit", WithoutCapability("sys_ptrace"), 10, 0,
         "Could not enable SeDebugPrivilege", ""},
        {"a text that exactly fills it", WithoutCapability("sys_ptrace"), 33, 0,
         "Could not enable SeDebugPrivilege", ""},
    };
    for (const Case& c : cases) {
        // On success only the first of the limit + 1 bytes changes, so a zero and limit fillers
        // are expected; on failure the whole limit is written, as text and padding.
        const std::string expected =
            "result=" + std::to_string(c.result) + "\nbuffer=" +
            (c.result ? "\\0" + std::string(c.limit, '#') : ExpectedBuffer(c.text, c.limit)) +
            "\neffective=" + c.effective + "\n";
        EXPECT_EQ(RunProbe(c.prefix, {"enable", std::to_string(c.limit), "--drop-effective"}),
                  expected)
            << c.what;
    }
}

class ProcessScan : public RootOnly {
  protected:
    ~ProcessScan() override { RemoveTree(otherRoot_); }

    StandInProcess& start(const std::string& name, StandInOptions options) {
        processes_.push_back(std::make_unique<StandInProcess>(copies_, name, options));
        EXPECT_TRUE(processes_.back()->started()) << name;
        return *processes_.back();
    }
    StandInProcess& startHere(const std::string& name, bool unprivileged = false) {
        return start(name, {machine_.root(), unprivileged});
    }
    StandInProcess& startElsewhere(const std::string& name) { return start(name, {otherRoot_}); }
    StandInProcess& startOnDefaultMachine(const std::string& name) {
        return start(name, {std::nullopt});
    }

    ScratchMachine machine_;
    ProgramCopies copies_;

  private:
    std::string otherRoot_ = MakeTempDirectory("tgother.");
    std::vector<std::unique_ptr<StandInProcess>> processes_;
};

TEST_F(ProcessScan, MatchesByCaseInsensitivePrefix) {
    startHere("TessSvcAB.exe");
    startHere("TessSvcB.exe");
    startElsewhere("Elsewhere.exe");
    struct Case {
        const char* name;
        int running;
    } cases[] = {
        {"TessSvcA", 1},          {"tesssvcab", 1}, {"TESSSVCAB.EXE", 1},
        {"TessSvcB", 1},          {"TessSvcAC", 0}, {"Svc", 0},
        {"TessSvcAB.exe.old", 0}, {"Elsewhere", 0}, {"", 0},  // an empty name matches nothing
        {"<unknown>", 0},  // every process of this machine has a readable name
    };
    // TessSvcAC differs from TessSvcAB.exe in the ninth character, Svc occurs in the names but not
    // at their start, and TessSvcAB.exe.old is longer than the name it would have to begin.
    for (const Case& c : cases) EXPECT_EQ(IsProcessRunning(c.name), c.running) << c.name;
}

TEST_F(ProcessScan, KillEndsEveryMatchOnThisMachineOnly) {
    StandInProcess& longer = startHere("TessSvcAB.exe");
    StandInProcess& lower = startHere("tesssvca.exe");
    StandInProcess& othersUser = startHere("TESSSVCA.EXE", true);
    StandInProcess& different = startHere("TessSvcB.exe");
    StandInProcess& otherMachine = startElsewhere("TessSvcA.exe");
    StandInProcess& defaultMachine = startOnDefaultMachine("TessSvcA.exe");

    KillProcessesByName("");
    EXPECT_TRUE(longer.running()) << "an empty name matches nothing";

    KillProcessesByName("TessSvcA");
    struct Case {
        const char* what;
        StandInProcess* process;
        bool ends;
    } cases[] = {
        {"TessSvcAB.exe", &longer, true},
        {"tesssvca.exe", &lower, true},
        {"TESSSVCA.EXE of user 65534", &othersUser, true},
        {"TessSvcB.exe", &different, false},
        {"TessSvcA.exe on another machine", &otherMachine, false},
        {"TessSvcA.exe on the default machine", &defaultMachine, false},
    };
    // The processes that should end come first and are waited for, so the survivors are looked at
    // only once the kill has shown its effect.
    for (const Case& c : cases) {
        if (c.ends) {
            EXPECT_TRUE(c.process->waitForEnd()) << c.what;
        } else {
            EXPECT_TRUE(c.process->running()) << c.what;
        }
    }
    EXPECT_EQ(IsProcessRunning("TessSvcA"), 0);
    EXPECT_EQ(IsProcessRunning("TessSvcB"), 1);
}

// An unprivileged scanner cannot open root's processes, so it never compares
// them (not even as "<unknown>") and never ends them; its own user's
// processes it finds and ends.
TEST_F(ProcessScan, UnprivilegedScannerPassesOverWhatItCannotOpen) {
    StandInProcess& rootOwned = startHere("TessSvcA.exe");
    StandInProcess& ownedByNobody = startHere("TessSvcAX.exe", true);
    // Shows that the process can be found by name, so the probe's running=0 below comes from the
    // change of user.
    EXPECT_EQ(IsProcessRunning("TessSvcA.exe"), 1) << "root sees it";
    struct Case {
        const char* name;
        const char* output;
    } cases[] = {
        {"TessSvcA.exe", "running=0\n"},
        {"<unknown>", "running=0\n"},
        {"TessSvcAX", "running=1\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunProbe(kAsNobody, {"running", c.name}), c.output) << c.name;
    }
    RunProbe(kAsNobody, {"kill", "TessSvcA"});
    EXPECT_TRUE(ownedByNobody.waitForEnd());
    EXPECT_TRUE(rootOwned.running());
}

}  // namespace
