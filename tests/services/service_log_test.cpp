// The service log in the service's own process on this machine: a file for
// the administrator alone, and the throttle that sums up what senders cause
// (its lines and its limit on either system: service_log_lines_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "scratch_machine.h"
#include "service_programs_fixture.h"
#include "services/common/line_throttle.h"
#include "services/common/service_log.h"

namespace {

using tgtest::CountOf;

class ServiceLogTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = tgtest::MakeTempDirectory("tgservicelog."); }
    void TearDown() override { tgtest::RemoveTree(dir_); }

    std::string Path() const { return dir_ + "/TessSvcA.log"; }

    std::string dir_;
};

// Lines name the files that users asked for: the log is the
// administrator's alone, also after a cut replaced it.
TEST_F(ServiceLogTest, IsTheAdministratorsAloneAlsoAfterACut) {
    constexpr size_t kLimit = 4096;
    services::ServiceLog log(Path(), kLimit);
    for (int line = 0; line < 500; ++line) log.Write("line " + std::to_string(line));
    EXPECT_EQ(CountOf(tgtest::ReadFile(Path()), "(older lines cut here: "), 1u);
    struct stat st;
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A line of the service's own first tells how many throttled ones were
// held back.
TEST_F(ServiceLogTest, ThrottledLinesAreSummedUp) {
    services::ServiceLog log(Path());
    const unsigned kSent = services::kThrottledLinesPerWindow + 7;
    for (unsigned line = 0; line < kSent; ++line)
        log.WriteThrottled("dropped " + std::to_string(line));
    log.Write("stopped");
    const std::string text = tgtest::ReadFile(Path());
    EXPECT_EQ(CountOf(text, "dropped "), services::kThrottledLinesPerWindow) << text;
    EXPECT_TRUE(tgtest::Contains(text,
                                 "  7 more lines like these within 10 s not logged one by "
                                 "one\n"))
        << text;
    EXPECT_EQ(text.substr(text.size() - 10), "  stopped\n") << text;
}

// The window opens with its first line and ends 10 s later; the tick count
// wraps.
TEST(LineThrottle, WritesTheFirstLinesOfEachWindow) {
    services::LineThrottle throttle;
    const DWORD start = 0xFFFFF000u;
    unsigned heldBack = 0;
    for (unsigned line = 0; line < services::kThrottledLinesPerWindow; ++line) {
        EXPECT_TRUE(throttle.Admit(start + line, &heldBack)) << line;
        EXPECT_EQ(heldBack, 0u);
    }
    EXPECT_FALSE(throttle.Admit(start + 100, &heldBack));
    EXPECT_FALSE(throttle.Admit(start + 200, &heldBack));
    EXPECT_EQ(throttle.TakeHeldBack(start + services::kThrottleWindowMs - 1, false), 0u)
        << "the window is still open";
    EXPECT_EQ(throttle.TakeHeldBack(start + services::kThrottleWindowMs, false), 2u);
    EXPECT_EQ(throttle.TakeHeldBack(start + services::kThrottleWindowMs, true), 0u) << "told once";

    // A new window: the count of one that ended comes with its first line.
    const DWORD next = start + 2 * services::kThrottleWindowMs;
    for (unsigned line = 0; line <= services::kThrottledLinesPerWindow; ++line) {
        throttle.Admit(next, &heldBack);
    }
    EXPECT_TRUE(throttle.Admit(next + services::kThrottleWindowMs, &heldBack));
    EXPECT_EQ(heldBack, 1u);
}

}  // namespace
