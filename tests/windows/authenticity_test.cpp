// VerifyFileSignature of the Windows build, through Windows' own trust and
// crypt32 calls (Wine's here), over a table of signed files that
// authenticity_cases.sh prepares with osslsigncode and the build's
// time-stamp responder in the directory that TG_SIGNATURE_CASES names.
//
// What Wine does differently: its WinVerifyTrust does not ask whether the
// root is installed (Windows refuses a file whose root is not trusted with
// 0x800B0109), so a file of another identity reaches the publisher step
// here; on Windows it would fail one step earlier, with the same result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/authenticity.h"

namespace {

std::string CasesDirectory() {
    const char* directory = std::getenv("TG_SIGNATURE_CASES");
    return directory ? directory : "";
}

struct SignatureCase {
    const char* file;
    LONG expected;
    const char* why;
};

class AuthenticityTable : public testing::TestWithParam<SignatureCase> {};

TEST_P(AuthenticityTable, VerifyFileSignature) {
    const SignatureCase& c = GetParam();
    ASSERT_FALSE(CasesDirectory().empty()) << "TG_SIGNATURE_CASES is not set";
    const std::string path = CasesDirectory() + "\\" + c.file;
    EXPECT_EQ(VerifyFileSignature(path.c_str()), c.expected) << c.why;
}

const SignatureCase kCases[] = {
    {"signed.sys", kFileAuthentic, "signed and time-stamped by the publisher"},
    {"division.sys", kFileAuthentic, "the subject goes on after the publisher text"},
    {"unsigned.sys", kFileNotAuthentic, "no signature"},
    {"tampered.sys", kFileNotAuthentic, "one byte changed after signing"},
    {"other-publisher.sys", kFileNotAuthentic, "signed by another maker"},
    {"lower-case.sys", kFileNotAuthentic, "the publisher text in other letter case"},
    {"no-stamp.sys", kFileNotAuthentic, "signed without a time-stamp"},
    {"stamped-too-early.sys", kFileNotAuthentic,
     "signing time before the time-stamp certificate's validity"},
    {"legacy-before-signer.sys", kFileNotAuthentic,
     "signing time before the signer's certificate was valid"},
    {"rfc3161.sys", kFileAuthentic, "an RFC 3161 time-stamp in place of the legacy one"},
    {"rfc3161-too-early.sys", kFileNotAuthentic,
     "RFC 3161 time before the time-stamp certificate's validity"},
    {"rfc3161-before-signer.sys", kFileNotAuthentic,
     "RFC 3161 time before the signer's certificate was valid"},
    {"rfc3161-late-signer.sys", kFileAuthentic,
     "RFC 3161 time within both certificates' validity (the same late signer)"},
    {"missing.sys", kFileNotAuthentic, "no such file"},
};

INSTANTIATE_TEST_SUITE_P(Files, AuthenticityTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SignatureCase>& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(Authenticity, PathLongerThanTheLimitFails) {
    // A real file's name behind a path of 260 characters or more: the wide
    // path does not fit, so the check fails before any trust call.
    std::string path = CasesDirectory();
    while (path.size() < 300) path += "\\.";
    path += "\\signed.sys";
    EXPECT_EQ(VerifyFileSignature(path.c_str()), kFileNotAuthentic);
}

}  // namespace
