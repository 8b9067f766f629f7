// The service log's lines and its limit on either system: every line ends as
// the system's own text files end theirs (CR LF on Windows, LF on Linux), and
// a log that would pass its limit keeps its newest whole lines after a line
// that marks the cut. Built into the Linux services tests and, on its own,
// into a Windows test program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "services/common/service_log.h"

namespace {

namespace fs = std::filesystem;

// "YYYY-MM-DD hh:mm:ss" and the two blanks after it.
constexpr size_t kStampSize = 21;

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ServiceLogLines : public testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() / ("tgservicelog." + std::to_string(std::random_device()()));
        fs::create_directories(dir_);
        lineEnd_ = SystemLineEnd();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // How the system's own text files end a line: what a text-mode stream
    // writes for "\n", read back byte for byte.
    std::string SystemLineEnd() const {
        const fs::path probe = dir_ / "text_mode.txt";
        std::ofstream(probe) << '\n';
        std::ifstream file(probe, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string Path() const { return (dir_ / "TessSvcA.log").string(); }
    std::string Text() const {
        std::ifstream file(Path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Every line ends in the system's line end, and no other line end is
    // in the text.
    void ExpectEveryLineEndedAsTheSystems(const std::string& text, size_t lines) {
        EXPECT_EQ(CountOf(text, lineEnd_), lines) << text.substr(0, 200);
        EXPECT_EQ(CountOf(text, "\n"), lines);
        EXPECT_EQ(CountOf(text, "\r"), lineEnd_.size() == 2 ? lines : 0);
        EXPECT_TRUE(text.ends_with(lineEnd_));
    }

    fs::path dir_;
    std::string lineEnd_;
};

TEST_F(ServiceLogLines, EachLineEndsAsTheSystemsTextFiles) {
    services::ServiceLog log(Path());
    log.Write("started");
    log.Write("stopped");
    const std::string text = Text();
    ExpectEveryLineEndedAsTheSystems(text, 2);
    EXPECT_EQ(text.size(),
              2 * kStampSize + std::string("startedstopped").size() + 2 * lineEnd_.size());
    EXPECT_EQ(text.substr(kStampSize, 7 + lineEnd_.size()), "started" + lineEnd_);
}

TEST_F(ServiceLogLines, KeepsTheNewestWholeLinesUnderItsLimit) {
    constexpr size_t kLimit = 4096;
    services::ServiceLog log(Path(), kLimit);
    constexpr int kLines = 500;
    for (int line = 0; line < kLines; ++line) log.Write("line " + std::to_string(line));
    const std::string text = Text();
    EXPECT_LE(text.size(), kLimit);
    EXPECT_GE(text.size(), kLimit / 4) << "the newest half of the limit is kept at each cut";
    EXPECT_TRUE(text.ends_with("  line 499" + lineEnd_)) << text.substr(text.size() - 20);
    // The cut is marked once, at the start of what is left, and what follows
    // it are whole lines.
    EXPECT_EQ(CountOf(text, "(older lines cut here: "), 1u) << text.substr(0, 200);
    EXPECT_EQ(text.find("(older lines cut here: "), kStampSize) << text.substr(0, 200);
    const size_t lines = CountOf(text, "\n");
    ExpectEveryLineEndedAsTheSystems(text, lines);
    EXPECT_EQ(CountOf(text, "  line "), lines - 1) << "one stamp per line";
    // The kept lines are the newest, in order, without a gap.
    const size_t firstKept = text.find("  line ");
    ASSERT_NE(firstKept, std::string::npos);
    const int first = std::stoi(text.substr(firstKept + 7));
    EXPECT_EQ(static_cast<size_t>(kLines - first), lines - 1);
}

}  // namespace
