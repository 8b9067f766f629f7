// Reading an image that a request names, in the service's own process: a
// signed file is read whole, and a file whose contents the kernel makes up
// (procfs, sysfs) is refused before a byte is read, however it looks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_machine.h"
#include "services/common/verified_image.h"

namespace {

TEST(VerifiedImage, SignedFileIsReadWhole) {
    const std::string path = tgtest::BinPath("TessSvcK.sys");
    std::vector<BYTE> bytes;
    std::string reason;
    ASSERT_TRUE(services::ReadVerifiedImage(path, &bytes, &reason)) << reason;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), tgtest::ReadFile(path));
}

struct PseudoFileCase {
    const char* name;
    const char* path;
};

void PrintTo(const PseudoFileCase& c, std::ostream* out) {
    *out << c.path;
}

class PseudoFile : public ::testing::TestWithParam<PseudoFileCase> {};

TEST_P(PseudoFile, IsRefusedUnread) {
    std::vector<BYTE> bytes;
    std::string reason;
    EXPECT_FALSE(services::ReadVerifiedImage(GetParam().path, &bytes, &reason));
    EXPECT_EQ(reason, "not a plain file");
    EXPECT_TRUE(bytes.empty());
}

const PseudoFileCase kPseudoFiles[] = {
    {"EndlessProcFile", "/proc/self/pagemap"},  // 8 bytes for each page of the address space
    {"ProcFileOfSizeZero", "/proc/self/status"},
    {"SysFile", "/sys/kernel/uevent_seqnum"},
};
INSTANTIATE_TEST_SUITE_P(Services, PseudoFile, ::testing::ValuesIn(kPseudoFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
