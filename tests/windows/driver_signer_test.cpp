// The driver's accepted signer beside the publisher: VerifyFileSignatureBy
// built with a driver signer text of its own ("Platform Driver Signer"; the
// test's expected_publisher.h) over files that driver_signer_cases.sh signs
// with osslsigncode in the directory that TG_SIGNATURE_CASES names: one by
// the publisher, one by the platform's driver signer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/authenticity.h"

namespace {

std::string CasePath(const char* file) {
    const char* directory = std::getenv("TG_SIGNATURE_CASES");
    return std::string(directory ? directory : "") + "\\" + file;
}

struct SignerCase {
    const char* file;
    ExpectedSigner signer;
    LONG expected;
};

class DriverSignerTable : public testing::TestWithParam<SignerCase> {};

TEST_P(DriverSignerTable, VerifyFileSignatureBy) {
    const SignerCase& c = GetParam();
    EXPECT_EQ(VerifyFileSignatureBy(CasePath(c.file).c_str(), c.signer), c.expected);
}

const SignerCase kCases[] = {
    {"publisher.sys", ExpectedSigner::kPublisher, kFileAuthentic},
    {"publisher.sys", ExpectedSigner::kDriverSigner, kFileNotAuthentic},
    {"platform.sys", ExpectedSigner::kDriverSigner, kFileAuthentic},
    {"platform.sys", ExpectedSigner::kPublisher, kFileNotAuthentic},
};

INSTANTIATE_TEST_SUITE_P(Files, DriverSignerTable, testing::ValuesIn(kCases));

TEST(DriverSigner, VerifyFileSignatureIsThePublishersCheck) {
    EXPECT_EQ(VerifyFileSignature(CasePath("publisher.sys").c_str()), kFileAuthentic);
    EXPECT_EQ(VerifyFileSignature(CasePath("platform.sys").c_str()), kFileNotAuthentic);
}

}  // namespace
