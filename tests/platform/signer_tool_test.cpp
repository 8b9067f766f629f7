// The signer tool as the build runs it: make-identity writes a development
// identity whose files fit together, sign appends a signature that the
// verifier accepts against that identity's root, at the signing time asked
// for; an already signed file and bad command lines are refused.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "pem_files.h"
#include "platform/authenticity.h"
#include "platform/linux/built_in_trust.h"
#include "platform/signature_reader.h"
#include "platform/signature_rfc3161.h"
#include "scratch_machine.h"
#include "signing_helpers.h"

namespace {

// Runs the tgsign program as a child process and checks what it leaves behind: exit codes, error
// text and files on disk. The suite makes one identity up front; the signing tests each write an
// unsigned program to a directory of their own, sign it with that identity and read the result
// back through the verifier and the signature reader. Tests that depend on the identity first
// assert that making it exited with 0, so that a failure there shows the tool's own error output.
constexpr char kPublisher[] = "Brightfold, Inc.";

// The tool's path goes in front as argv[0], then the arguments in the order given. The result
// carries the exit code and the error output, which the tests print when a run goes wrong.
tgtest::ChildResult RunSigner(const std::vector<std::string>& arguments) {
    tgtest::ChildOptions options;
    options.argv = {tgtest::BinPath("tgsign")};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    return tgtest::RunChild(options);
}

// One identity made by the tool for the whole suite (three keys take time).
class SignerToolTest : public ::testing::Test {
  protected:
    // GoogleTest calls this once, before the first test of the suite. It asserts nothing itself;
    // the result is kept in identityResult for the tests to check.
    static void SetUpTestSuite() {
        identityDirectory = new std::string(tgtest::MakeTempDirectory("tgsign."));
        identityResult = RunSigner({"make-identity", *identityDirectory});
    }
    // The tree is removed by the path that the string holds, so the string is deleted last.
    static void TearDownTestSuite() {
        tgtest::RemoveTree(*identityDirectory);
        delete identityDirectory;
    }
    // GoogleTest makes a new fixture object for each test, so directory_ belongs to that test
    // alone and goes with it. The shared identity stays until the suite ends.
    void TearDown() override { tgtest::RemoveTree(directory_); }

    static std::string IdentityFile(const char* name) { return *identityDirectory + "/" + name; }

    // Stops short of the file to sign: callers add their options and then the path. The order
    // matters to the table of bad command lines, which replaces the key file by its index.
    std::vector<std::string> SignArguments() const {
        return {"sign",
                "--key",
                IdentityFile("codesign-key.pem"),
                "--cert",
                IdentityFile("codesign.pem"),
                "--tsa-key",
                IdentityFile("timestamp-key.pem"),
                "--tsa-cert",
                IdentityFile("timestamp.pem")};
    }

    // A program to sign, written to the test's directory.
    std::string WriteProgram() const {
        const std::string path = directory_ + "/TessSvcA.exe";
        // ProgramBytes gives the same 3000 bytes on each call, without a signature, so every test
        // starts from the same input.
        tgtest::WriteBytes(path, tgtest::ProgramBytes(3000));
        return path;
    }

    // Static, so shared by all fixture objects: filled in by SetUpTestSuite and only read by the
    // tests.
    static inline std::string* identityDirectory = nullptr;
    static inline tgtest::ChildResult identityResult;
    std::string directory_ = tgtest::MakeTempDirectory("tgsign.");
};

TEST_F(SignerToolTest, MakeIdentityWritesCertificatesThatFitTogether) {
    ASSERT_EQ(identityResult.exitCode, 0) << identityResult.err;
    tgsig::UniqueCert root = tgsign::ReadCertificate(IdentityFile("root-ca.pem"));
    tgsig::UniqueCert signer = tgsign::ReadCertificate(IdentityFile("codesign.pem"));
    tgsig::UniqueCert stamp = tgsign::ReadCertificate(IdentityFile("timestamp.pem"));
    ASSERT_TRUE(root && signer && stamp);

    std::string subject;
    ASSERT_TRUE(tgsig::SimpleDisplayName(signer.get(), tgsig::NameOf::Subject, &subject));
    // make-identity was run without --publisher, so this is the name the tool puts in by default.
    EXPECT_EQ(subject, kPublisher);
    // X509_check_issued takes the issuer first. It compares names and, where present, key
    // identifiers and key usage, but does not verify the signature; the verifier does that in the
    // tests below. The third call expects the root to be its own issuer.
    EXPECT_EQ(X509_check_issued(root.get(), signer.get()), X509_V_OK);
    EXPECT_EQ(X509_check_issued(root.get(), stamp.get()), X509_V_OK);
    EXPECT_EQ(X509_check_issued(root.get(), root.get()), X509_V_OK);

    for (const char* key : {"root-ca-key.pem", "codesign-key.pem", "timestamp-key.pem"}) {
        SCOPED_TRACE(key);
        struct stat status {};
        ASSERT_EQ(stat(IdentityFile(key).c_str(), &status), 0);
        // The mask leaves only the permission bits of st_mode: the owner may read and write a
        // private key, and nobody else may do anything with it.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_TRUE(tgsign::ReadPrivateKey(IdentityFile(key)));
    }
}

TEST_F(SignerToolTest, SignedFilePassesAgainstTheIdentitysRoot) {
    ASSERT_EQ(identityResult.exitCode, 0) << identityResult.err;
    const std::string path = WriteProgram();
    std::vector<std::string> arguments = SignArguments();
    // Month, day, hour, minute and second are 1 to 5, so two swapped fields would show when the
    // time is read back.
    arguments.insert(arguments.end(), {"--time", "20300102030405Z", path});
    const tgtest::ChildResult signing = RunSigner(arguments);
    ASSERT_EQ(signing.exitCode, 0) << signing.err;

    tgsig::UniqueCert root = tgsign::ReadCertificate(IdentityFile("root-ca.pem"));
    // The same file and root give 1 with the right publisher and 0 with one character added to it,
    // so the name must match to its end and not just at its beginning.
    EXPECT_EQ(VerifyFileSignatureWith(path.c_str(), tgtest::TrustIn(root.get(), kPublisher)), 1);
    EXPECT_EQ(
        VerifyFileSignatureWith(path.c_str(), tgtest::TrustIn(root.get(), "Brightfold, Inc.!")), 0);

    // The time stamp carries the time asked for.
    const std::string bytes = tgtest::ReadFile(path);
    tgsig::EmbeddedSignature signature;
    ASSERT_TRUE(tgsig::OpenEmbeddedSignature(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             bytes.size(), &signature));
    // The legacy stamp is a signer info of its own, encoded inside an unauthenticated attribute of
    // the first signer, so it has to be decoded before its time can be read.
    tgsig::UniqueSignerInfo counterSigner =
        tgsig::DecodeCounterSigner(tgsig::FirstSigner(signature));
    ASSERT_TRUE(counterSigner);
    const ASN1_TIME* signedAt = tgsig::SigningTime(counterSigner.get());
    ASSERT_NE(signedAt, nullptr);
    // The legacy stamp writes the year with two digits, so 20300102030405Z reads back without its
    // leading 20. The length is passed because an ASN.1 string need not end in a null byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(signedAt)),
                          static_cast<size_t>(ASN1_STRING_length(signedAt))),
              "300102030405Z");
}

TEST_F(SignerToolTest, Rfc3161StampCarriesTheTimeAskedFor) {
    ASSERT_EQ(identityResult.exitCode, 0) << identityResult.err;
    const std::string path = WriteProgram();
    std::vector<std::string> arguments = SignArguments();
    // Apart from --stamp this is the command of the test before, so the other form of the stamp
    // comes from that option alone.
    arguments.insert(arguments.end(), {"--time", "20300102030405Z", "--stamp", "rfc3161", path});
    const tgtest::ChildResult signing = RunSigner(arguments);
    ASSERT_EQ(signing.exitCode, 0) << signing.err;

    tgsig::UniqueCert root = tgsign::ReadCertificate(IdentityFile("root-ca.pem"));
    EXPECT_EQ(VerifyFileSignatureWith(path.c_str(), tgtest::TrustIn(root.get(), kPublisher)), 1);

    // An RFC 3161 token in place of the legacy counter-signature.
    const std::string bytes = tgtest::ReadFile(path);
    tgsig::EmbeddedSignature signature;
    ASSERT_TRUE(tgsig::OpenEmbeddedSignature(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             bytes.size(), &signature));
    const PKCS7_SIGNER_INFO* signer = tgsig::FirstSigner(signature);
    EXPECT_FALSE(tgsig::HasCounterSignature(signer));
    tgsig::Rfc3161Stamp stamp;
    ASSERT_TRUE(tgsig::OpenRfc3161Stamp(signer, &stamp));
    // The time in an RFC 3161 token is a GeneralizedTime with four year digits, so here the text
    // equals the argument.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(stamp.time())),
                          static_cast<size_t>(ASN1_STRING_length(stamp.time()))),
              "20300102030405Z");
}

TEST_F(SignerToolTest, AlreadySignedFileIsRefusedAndLeftAlone) {
    ASSERT_EQ(identityResult.exitCode, 0) << identityResult.err;
    const std::string path = WriteProgram();
    std::vector<std::string> arguments = SignArguments();
    arguments.push_back(path);
    // Both runs get the same arguments; what differs for the second is only that the file now
    // carries a signature.
    ASSERT_EQ(RunSigner(arguments).exitCode, 0);
    const std::string signedOnce = tgtest::ReadFile(path);

    const tgtest::ChildResult again = RunSigner(arguments);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already signed"), std::string::npos) << again.err;
    // A refusal after a partial write, or a second signature added behind the first, would change
    // these bytes.
    EXPECT_EQ(tgtest::ReadFile(path), signedOnce);
}

TEST_F(SignerToolTest, BadCommandLinesAreRefused) {
    const std::string path = WriteProgram();
    const std::vector<std::string> signArguments = SignArguments();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // 2 is for a command line that cannot be understood, including an unknown kind of stamp; 1
        // is for one that can, but whose time, key file or publisher cannot be used.
        int exitCode;
    } cases[] = {
        {"no command", {}, 2},
        {"unknown command", {"resign", path}, 2},
        {"sign without a time-stamp key",
         {"sign", "--key", IdentityFile("codesign-key.pem"), "--cert", IdentityFile("codesign.pem"),
          "--tsa-cert", IdentityFile("timestamp.pem"), path},
         2},
        {"sign without a file",
         std::vector<std::string>(signArguments.begin(), signArguments.end()), 2},
        {"sign with an unknown option",
         [&] {
             // A lambda called on the spot, since a table entry cannot hold statements. The valid
             // path still comes last, so the unknown option is the only thing wrong with the
             // command.
             std::vector<std::string> arguments = signArguments;
             arguments.insert(arguments.end(), {"--colour", "blue", path});
             return arguments;
         }(),
         2},
        {"sign with an unknown kind of stamp",
         [&] {
             std::vector<std::string> arguments = signArguments;
             arguments.insert(arguments.end(), {"--stamp", "rfc3162", path});
             return arguments;
         }(),
         2},
        {"sign with a bad time",
         [&] {
             std::vector<std::string> arguments = signArguments;
             arguments.insert(arguments.end(), {"--time", "yesterday", path});
             return arguments;
         }(),
         1},
        {"sign with a missing key file",
         [&] {
             std::vector<std::string> arguments = signArguments;
             // Index 0 is the command and 1 is --key, so 2 is the key file's path. The test's
             // directory holds only the program, so this file does not exist.
             arguments[2] = directory_ + "/missing.pem";
             arguments.push_back(path);
             return arguments;
         }(),
         1},
        {"make-identity with an empty publisher",
         {"make-identity", "--publisher", "", directory_ + "/identity"},
         1},
    };
    // Read before the loop because the cases share one file: each refusal must leave it as it was,
    // or the later cases would start from a changed program.
    const std::string unsignedBytes = tgtest::ReadFile(path);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(RunSigner(each.arguments).exitCode, each.exitCode);
        EXPECT_EQ(tgtest::ReadFile(path), unsignedBytes);
    }
}

}  // namespace
