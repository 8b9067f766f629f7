// scripts/summarize-reports over a shared collection folder (mode 01777, as a
// share that every machine writes its %COMPUTERNAME%.json into) where another
// local user ("nobody", through setpriv) plants entries of her own: FIFOs,
// links, a huge sparse file, reports of the wrong types, terminal escape
// sequences, and a report in her file that claims another machine. The
// administrator runs the summary; it must end, name what it skipped, print
// nothing raw, and not trust her report for a machine it is not named after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_machine.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;

const char kHealthyStage[] =
    R"({"label": "TessSvcA service", "result": "OK", "kind": "ok", "details": ""})";
const char kFailedStage[] = R"({"label": "TessSvcA service", "result": "PROBLEM", "kind": "error",)"
                            R"( "details": "it is not running"})";

// A report as tgsvc writes it; `machine` and `stage` are JSON text as given.
std::string Report(const std::string& machine, const std::string& ended, int exitCode,
                   const std::string& stage) {
    const char* verdict = exitCode == 0 ? "passed" : "failed";
    return R"({"program": "tgsvc", "version": "0.992", "action": "verify",)"
           R"( "machine": {"name": ")" +
           machine +
           R"(", "system": "Linux", "bitness": 64},)"
           R"( "started": "2026-12-18T02:59:00Z", "ended": ")" +
           ended + R"(", "stages": [)" + stage + R"(], "verdict": ")" + verdict +
           R"(", "exitCode": )" + std::to_string(exitCode) + "}";
}
std::string Healthy(const std::string& machine, const std::string& ended = "2026-12-18T03:00:00Z") {
    return Report(machine, ended, 0, kHealthyStage);
}
std::string Failed(const std::string& machine) {
    return Report(machine, "2026-12-18T03:00:00Z", 11, kFailedStage);
}

// `text` with `from` replaced by `to` once (the field must be there).
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

const char kOneHealthy[] = "1 machines: 1 healthy, 0 with problems\n";
const char kPc01Failed[] =
    "1 machines: 0 healthy, 1 with problems\n"
    "pc-01: verify ended 2026-12-18T03:00:00Z with exit code 11 (failed)\n"
    "    TessSvcA service: PROBLEM - it is not running\n";

class SummarizeReportsTest : public testing::Test {
  protected:
    void SetUp() override {
        area_ = MakeTempDirectory("tgreports.");
        ASSERT_EQ(chmod(area_.c_str(), 0711), 0);
        ASSERT_EQ(mkdir(Folder().c_str(), 01777), 0);
        ASSERT_EQ(chmod(Folder().c_str(), 01777), 0);
    }
    void TearDown() override { RemoveTree(area_); }

    std::string Folder() const { return area_ + "/reports"; }
    std::string InFolder(const std::string& name) const { return Folder() + "/" + name; }

    // The other user's work in the folder, through sh.
    void AsNobody(const std::string& script) {
        ChildOptions options;
        options.argv = {"setpriv",
                        "--reuid=65534",
                        "--regid=65534",
                        "--clear-groups",
                        "sh",
                        "-c",
                        "cd '" + Folder() + "' && " + script};
        const ChildResult result = RunChild(options, 60s);
        ASSERT_EQ(result.exitCode, 0) << script << "\n" << result.err;
    }
    // The other user's file with `content`.
    void WriteAsNobody(const std::string& name, const std::string& content) {
        const std::string staged = area_ + "/staged";
        WriteFile(staged, content);
        ASSERT_EQ(chmod(staged.c_str(), 0644), 0);
        AsNobody("cat '" + staged + "' > '" + name + "'");
    }

    ChildResult Summarize() {
        ChildOptions options;
        options.argv = {std::string(TG_SOURCE_DIR) + "/scripts/summarize-reports", Folder()};
        const ChildResult result = RunChild(options, 30s);
        EXPECT_FALSE(result.timedOut) << "the summary did not end";
        EXPECT_EQ(result.err.find("Traceback"), std::string::npos) << result.err;
        return result;
    }

    std::string area_;
};

TEST_F(SummarizeReportsTest, EntriesThatAreNotPlainFilesAreSkippedUnread) {
    // The administrator's own report of pc-07, outside the folder: a link
    // to it must not make it one of the folder's.
    const std::string elsewhere = area_ + "/pc-07.json";
    WriteFile(elsewhere, Failed("pc-07"));
    WriteFile(InFolder("pc-01.json"), Healthy("pc-01"));
    struct Case {
        const char* name;
        std::string make;
        const char* why;
    };
    const Case cases[] = {
        {"fifo.json", "mkfifo fifo.json", "not a regular file"},
        {"dir.json", "mkdir dir.json", "not a regular file"},
        {"zero.json", "ln -s /dev/zero zero.json", "a link"},
        {"pc-07.json", "ln -s '" + elsewhere + "' pc-07.json", "a link"},
        {"huge.json", "truncate -s 64G huge.json", "larger than 1 MiB"},
    };
    for (const Case& c : cases) AsNobody(c.make);

    const ChildResult summary = Summarize();
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_EQ(summary.out, kOneHealthy);
    for (const Case& c : cases) {
        const std::string line = std::string("skipped ") + c.name + ": " + c.why + "\n";
        EXPECT_NE(summary.err.find(line), std::string::npos) << line << "in:\n" << summary.err;
    }
}

TEST_F(SummarizeReportsTest, ReportsOfTheWrongShapeAreNamedAndSkipped) {
    WriteFile(InFolder("pc-01.json"), Healthy("pc-01"));
    const std::string good = Healthy("pc-02");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"exit-code-text.json", Replaced(good, R"("exitCode": 0)", R"("exitCode": "0")")},
        {"machine-text.json",
         Replaced(good, R"({"name": "pc-02", "system": "Linux", "bitness": 64})", R"("pc-02")")},
        {"stages-object.json",
         Replaced(good, std::string("[") + kHealthyStage + "]", kHealthyStage)},
        {"details-number.json", Replaced(good, R"("details": "")", R"("details": 7)")},
        {"ended-words.json", Replaced(good, "03:00:00Z", "yesterday")},
        {"name-number.json", Replaced(good, R"("name": "pc-02")", R"("name": 2)")},
        {"long-number.json",
         Replaced(good, R"("exitCode": 0)", R"("exitCode": )" + std::string(5000, '9'))},
        {"deep.json", std::string(100000, '[') + std::string(100000, ']')},
        {"array.json", "[" + good + "]"},
        {"latin1.json", Replaced(good, "pc-02", "pc-\xe9")},
    };
    for (const auto& [name, content] : cases) WriteAsNobody(name, content);

    const ChildResult summary = Summarize();
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_EQ(summary.out, kOneHealthy);
    for (const auto& [name, content] : cases) {
        const std::string line = "skipped " + name + ": ";
        EXPECT_NE(summary.err.find(line), std::string::npos) << line << "in:\n" << summary.err;
    }
}

TEST_F(SummarizeReportsTest, ControlCharactersArePrintedEscaped) {
    // Escape sequences in the machine's name, the stage and the file names,
    // and a line end after the time (the schema's pattern lets one through).
    const std::string badName =
        "bad\x9b"
        "2J.json";
    const std::string stage =
        R"({"label": "TessSvcA\u001b[2J service", "result": "PROBLEM\r", "kind": "error",)"
        R"( "details": "not running\u001b]0;owned\u0007\u202e\nsecond line"})";
    WriteAsNobody("pc-03\x1b[1m.json",
                  Report("pc-03\\u001b[1m", "2026-12-18T03:00:00Z\\n", 11, stage));
    WriteAsNobody(badName, "{");

    const ChildResult summary = Summarize();
    EXPECT_EQ(summary.exitCode, 1) << summary.err;
    EXPECT_EQ(
        summary.out,
        "1 machines: 0 healthy, 1 with problems\n"
        "pc-03\\x1b[1m: verify ended 2026-12-18T03:00:00Z\\x0a with exit code 11 (failed)\n"
        "    TessSvcA\\x1b[2J service: PROBLEM\\x0d - not running\\x1b]0;owned\\x07\\u202e\n");
    // The file name is not UTF-8: its byte is shown as Python reads it.
    EXPECT_NE(summary.err.find("skipped bad\\udc9b2J.json: "), std::string::npos) << summary.err;
    // Nothing but printable ASCII and line ends reaches the terminal.
    for (const std::string& text : {summary.out, summary.err}) {
        const auto raw = std::find_if(text.begin(), text.end(), [](unsigned char byte) {
            return byte != '\n' && (byte < 0x20 || byte >= 0x7f);
        });
        EXPECT_TRUE(raw == text.end()) << "a raw byte at " << raw - text.begin() << " in:\n"
                                       << text;
    }
}

TEST_F(SummarizeReportsTest, AReportInAnotherMachinesFileIsSuspicious) {
    // pc-01's real report failed; the other user's machine (pc-66) writes
    // its own file with a later, healthy report that claims to be pc-01's.
    WriteFile(InFolder("pc-01.json"), Failed("pc-01"));
    WriteAsNobody("pc-66.json", Healthy("pc-01", "2026-12-18T04:00:00Z"));

    const ChildResult summary = Summarize();
    EXPECT_EQ(summary.exitCode, 1) << summary.err;
    EXPECT_EQ(summary.out, std::string(kPc01Failed) +
                               "suspicious pc-66.json: a report for pc-01, not counted\n");
}

TEST_F(SummarizeReportsTest, AMachinesFilesAreNamedAfterIt) {
    // A later, healthy report of pc-01 in each file: counted when the file
    // is the machine's (its name up to the first dot, in any case).
    struct Case {
        const char* file;
        bool counted;
    };
    const Case cases[] = {
        {"PC-01.json", true},    {"pc-01.install.json", true}, {"pc-01x.json", false},
        {"x-pc-01.json", false}, {"pc-0.json", false},         {".json", false},
    };
    for (const Case& c : cases) {
        RemoveTree(Folder());
        ASSERT_EQ(mkdir(Folder().c_str(), 0755), 0);
        WriteFile(InFolder("pc-01.json"), Failed("pc-01"));
        WriteFile(InFolder(c.file), Healthy("pc-01", "2026-12-18T04:00:00Z"));
        const ChildResult summary = Summarize();
        if (c.counted) {
            EXPECT_EQ(summary.exitCode, 0) << c.file;
            EXPECT_EQ(summary.out, kOneHealthy) << c.file;
        } else {
            EXPECT_EQ(summary.exitCode, 1) << c.file;
            EXPECT_EQ(summary.out, std::string(kPc01Failed) + "suspicious " + c.file +
                                       ": a report for pc-01, not counted\n")
                << c.file;
        }
    }
}

}  // namespace
}  // namespace tgtest
