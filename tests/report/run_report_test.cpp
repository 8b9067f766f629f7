// The run report in process, on a scratch machine: the document's fields as
// a reader parses them, and where WriteRunReport writes, replaces or
// refuses to write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "report/report_place.h"
#include "report/run_report.h"
#include "scratch_machine.h"

namespace {

using tgtest::ReadFile;
using tgtest::ScratchMachine;
using tgtest::WriteFile;

// Gives the same report on each call, so the tests can compare by equality: once field by field
// after parsing the JSON, and then against the files that WriteRunReport leaves on disk. The path
// tests use real folders, a link and a FIFO in a temporary folder beside the scratch machine's
// system directory. IsInSystemFolders and ReportTimeOf are checked directly with tables of their
// own.
RunReport SampleReport() {
    RunReport report;
    report.action = "install";
    report.machineName = "PC-1";
    report.system = "Windows 10 (build 19045)";
    report.started = "2026-12-16T03:40:00Z";
    report.ended = "2026-12-16T03:40:09Z";
    // One stage for each state of the kind: ok, error and none set. The last also has an empty
    // result word.
    report.stages = {{"Opening Service Control Manager", "OK", StageKind::kOk, ""},
                     // A path from elsewhere need not be UTF-8, and the
                     // details may hold any control character.
                     {"Installing Tessaguard service", "ERROR", StageKind::kError,
                      "  **ERROR:  \"C:\\Games\\\xff\"\n\ttab\x01"},
                     {"Searching for TessSvcA", "", std::nullopt, ""}};
    report.verdict = "failed";
    report.exitCode = 7;
    return report;
}

TEST(RunReportJson, ReadsBackAsTheRunWent) {
    const nlohmann::json document = nlohmann::json::parse(RunReportJson(SampleReport()));
    // SampleReport sets neither the program's name nor the bitness checked below, so both must be
    // there without the caller's help.
    EXPECT_EQ(document["program"], "tgsvc");
    EXPECT_EQ(document["action"], "install");
    EXPECT_EQ(document["machine"]["name"], "PC-1");
    EXPECT_EQ(document["machine"]["bitness"], 64);
    EXPECT_EQ(document["started"], "2026-12-16T03:40:00Z");
    EXPECT_EQ(document["verdict"], "failed");
    EXPECT_EQ(document["exitCode"], 7);
    ASSERT_EQ(document["stages"].size(), 3u);
    EXPECT_EQ(document["stages"][0]["label"], "Opening Service Control Manager");
    EXPECT_EQ(document["stages"][0]["kind"], "ok");
    // The single byte ff comes back as the three bytes ef bf bd. The newline, the tab and the 01
    // byte may not stand bare in a JSON string, so they survive only if they were written as
    // escapes.
    EXPECT_EQ(document["stages"][1]["details"],
              "  **ERROR:  \"C:\\Games\\\xef\xbf\xbd\"\n\ttab\x01")
        << "a byte that is not UTF-8 becomes U+FFFD, the rest stays as it was";
    EXPECT_EQ(document["stages"][2]["kind"], "error") << "a stage that never got its word failed";
}

class WriteRunReportTest : public testing::Test {
  protected:
    ScratchMachine machine;
    const std::string reports = tgtest::MakeTempDirectory("tgreports.");
    // The body of a destructor runs before the members are destroyed, so `reports` still holds its
    // path here.
    ~WriteRunReportTest() override { tgtest::RemoveTree(reports); }

    std::string Expected() const { return RunReportJson(SampleReport()); }
};

TEST_F(WriteRunReportTest, WritesANewFileOrReplacesAnOldOneWhole) {
    const std::string path = reports + "/pc1.json";
    ASSERT_EQ(WriteRunReport(path, SampleReport()), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ReadFile(path), Expected());
    // Far longer than the report, so writing over the start of the file without cutting it would
    // leave a tail of x.
    WriteFile(path, std::string(100000, 'x'));
    ASSERT_EQ(WriteRunReport(path, SampleReport()), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ReadFile(path), Expected()) << "nothing of the longer old file is left";
    struct stat written {};
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    // 0111 selects the execute bits of owner, group and others; none of them may be set.
    EXPECT_EQ(written.st_mode & 0111, 0u) << "a report is no program";
}

TEST_F(WriteRunReportTest, RefusesTheSystemsFoldersAndWhatIsNoPlainFile) {
    const std::string system = machine.systemDirectory();
    // The path through this link names no system folder in its text, so a check that does not
    // follow links would let it pass.
    ASSERT_EQ(symlink(system.c_str(), (reports + "/to-system").c_str()), 0);
    // Opening a FIFO for writing normally blocks until a reader comes, and there is none here: a
    // writer that did so would hang the test.
    ASSERT_EQ(mkfifo((reports + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((reports + "/folder").c_str(), 0700), 0);
    const struct {
        std::string path;
        bool refused;  // not written; the target left as it was
    } cases[] = {
        {system + "/report.json", true},
        {system + "/config/SOFTWARE", true},
        {reports + "/to-system/report.json", true},  // a link on the way
        {reports + "/fifo", true},
        {reports + "/folder", true},
        {reports + "/missing/report.json", true},
        {reports + "/", true},  // no name
        {reports + "/ok.json", false},
    };
    for (const auto& c : cases) {
        const DWORD error = WriteRunReport(c.path, SampleReport());
        EXPECT_EQ(error != ERROR_SUCCESS, c.refused) << c.path;
        struct stat target {};
        // A refused target may be missing, a folder or the FIFO, so only a regular file is read.
        // There the report's text must not have arrived.
        if (c.refused && lstat(c.path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
            EXPECT_NE(ReadFile(c.path), Expected()) << c.path;
        }
    }
    struct stat fifo {};
    ASSERT_EQ(lstat((reports + "/fifo").c_str(), &fifo), 0);
    // A writer that renames a new file into place would have turned the FIFO into a plain file.
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    // The one path that is allowed shows that the refusals above do not come from a writer that
    // always fails.
    EXPECT_EQ(ReadFile(reports + "/ok.json"), Expected());
}

TEST_F(WriteRunReportTest, SystemFoldersAreKnownWithDotsWorkedOut) {
    const std::string system = machine.systemDirectory();
    const struct {
        std::string path;
        bool inSystemFolders;
    } cases[] = {
        {system + "/r.json", true},
        {system + "/drivers/r.json", true},
        {system + "/../System32/drivers/r.json", true},
        {reports + "/r.json", false},
        {machine.root() + "/r.json", false},
    };
    // The row with /../System32 steps out of the system folder and back into it, so it still
    // counts as inside, while the machine's root does not.
    for (const auto& c : cases) EXPECT_EQ(IsInSystemFolders(c.path), c.inSystemFolders) << c.path;
}

TEST(ReportTimeOf, WritesTheUtcSecond) {
    using namespace std::chrono;
    const struct {
        // Finer than the text, which ends at the whole second: 23:59:59.999 on 29 February stays
        // 23:59:59 and does not carry over into 1 March.
        sys_time<milliseconds> when;
        const char* text;
    } cases[] = {
        {sys_days{1970y / 1 / 1}, "1970-01-01T00:00:00Z"},
        // A leap day, and a part of a second that is dropped, not rounded.
        {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59Z"},
        {sys_days{2026y / 12 / 16} + 3h + 40min + 9s, "2026-12-16T03:40:09Z"},
        // Past 2038 and 2049, where narrower time types end.
        {sys_days{2051y / 7 / 4} + 12h + 5s, "2051-07-04T12:00:05Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportTimeOf(c.when), c.text);
}

}  // namespace
