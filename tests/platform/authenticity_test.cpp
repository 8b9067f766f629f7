// VerifyFileSignature and the checks behind it. Identities are made in the
// test process (a trusted root, an untrusted one, signers and time-stamp
// certificates issued by them); small programs are signed with them,
// written to a directory of the test's own and checked through the path
// entry point with explicit trust. A table of signatures gives each check a
// case that only it can fail; single bytes are flipped in every part of a
// signed file; files are cut short; paths are too long or cannot be opened.
// The build's own signed sample goes through VerifyFileSignature with the
// roots built into the program.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/authenticity.h"
#include "platform/linux/built_in_trust.h"
#include "platform/signature_format.h"
#include "platform/signature_reader.h"
#include "scratch_machine.h"
#include "signing_helpers.h"

namespace {

using tgsign::CertRole;
using tgtest::Bytes;
using tgtest::KeyAndCert;

constexpr char kPublisher[] = "Brightfold, Inc.";

// Roots and signers are valid over the whole century; the time-stamp
// certificate from kStampFrom to kStampUntil, an end in UTCTime and an end
// in GeneralizedTime.
constexpr char kLongAgo[] = "20000101000000Z";
constexpr char kFarAhead[] = "20991231235959Z";
constexpr char kStampFrom[] = "20010601120000Z";
constexpr char kStampUntil[] = "20600601120000Z";
constexpr char kSignedAt[] = "20240301090000Z";

// ---------------------------------------------------------------------------
// Identities, made once for the whole run (key generation is the slow part)
// and kept to its end.

struct Identities {
    KeyAndCert root;  // trusted
    tgsig::UniqueKey signerKey = tgtest::TestKey();
    tgsig::UniqueCert signer;  // "Brightfold, Inc." from the trusted root
    tgsig::UniqueKey stampKey = tgtest::TestKey();
    tgsig::UniqueCert stamp;                     // time stamps, from the trusted root
    KeyAndCert otherRoot;                        // not trusted
    tgsig::UniqueCert otherSigner;               // "Brightfold, Inc." from the untrusted root
    tgsig::UniqueCert otherStamp;                // time stamps, from the untrusted root
    std::optional<tgsig::SignatureTrust> trust;  // the root and kPublisher
};

Identities* identities = nullptr;

void MakeIdentities() {
    if (identities) return;
    identities = new Identities;
    Identities& ids = *identities;
    ids.root = tgtest::MakeRoot("Test Root", kLongAgo, kFarAhead);
    ids.otherRoot = tgtest::MakeRoot("Test Root", kLongAgo, kFarAhead);
    ids.signer = tgtest::IssueFrom(ids.root, CertRole::CodeSigning, kPublisher, "", kLongAgo,
                                   kFarAhead, ids.signerKey.get());
    ids.stamp = tgtest::IssueFrom(ids.root, CertRole::TimeStamping, "Test Time Stamp", "",
                                  kStampFrom, kStampUntil, ids.stampKey.get());
    ids.otherSigner = tgtest::IssueFrom(ids.otherRoot, CertRole::CodeSigning, kPublisher, "",
                                        kLongAgo, kFarAhead, ids.signerKey.get());
    ids.otherStamp = tgtest::IssueFrom(ids.otherRoot, CertRole::TimeStamping, "Test Time Stamp", "",
                                       kStampFrom, kStampUntil, ids.stampKey.get());
    ids.trust.emplace(tgtest::TrustIn(ids.root.cert.get(), kPublisher));
}

const tgsig::SignatureTrust& Trust() {
    return *identities->trust;
}

// ---------------------------------------------------------------------------
// Signing helpers for the table.

tgsign::StampRequest StampAt(const std::string& time) {
    return tgsign::StampRequest{identities->stampKey.get(), identities->stamp.get(), time};
}

tgsign::SignRequest RequestFor(X509* signerCert) {
    tgsign::SignRequest request;
    request.key = identities->signerKey.get();
    request.cert = signerCert;
    request.stamp = StampAt(kSignedAt);
    return request;
}

Bytes Program() {
    return tgtest::ProgramBytes(4096);
}

Bytes SignedWith(const tgsign::SignRequest& request) {
    return tgtest::Signed(Program(), request);
}

Bytes SignedByPublisher() {
    return SignedWith(RequestFor(identities->signer.get()));
}

// Signed by a certificate from the trusted root with this subject.
Bytes SignedBy(const std::string& commonName, const std::string& organization = "",
               CertRole role = CertRole::CodeSigning) {
    tgsig::UniqueCert cert = tgtest::IssueFrom(identities->root, role, commonName, organization,
                                               kLongAgo, kFarAhead, identities->signerKey.get());
    return SignedWith(RequestFor(cert.get()));
}

using tgsign::StampKind;

Bytes SignedAt(const std::string& time, StampKind kind = StampKind::Legacy) {
    tgsign::SignRequest request = RequestFor(identities->signer.get());
    request.stamp = StampAt(time);
    request.stamp->kind = kind;
    return SignedWith(request);
}

// The publisher's signature with an RFC 3161 time-stamp, as `change` makes
// its request.
template <class Change>
Bytes Rfc3161Stamped(Change change) {
    tgsign::SignRequest request = RequestFor(identities->signer.get());
    request.stamp->kind = StampKind::Rfc3161;
    change(request);
    return SignedWith(request);
}

// Signed by a certificate valid from `notBefore` to `notAfter`, time-stamped
// at `time`.
Bytes SignerValidFor(const char* notBefore, const char* notAfter, const char* time,
                     StampKind kind = StampKind::Legacy) {
    tgsig::UniqueCert cert =
        tgtest::IssueFrom(identities->root, CertRole::CodeSigning, kPublisher, "", notBefore,
                          notAfter, identities->signerKey.get());
    tgsign::SignRequest request = RequestFor(cert.get());
    request.stamp = StampAt(time);
    request.stamp->kind = kind;
    return SignedWith(request);
}

// ---------------------------------------------------------------------------
// The fixture: a directory of the test's own; files are checked from there.

class AuthenticityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { MakeIdentities(); }
    void TearDown() override { tgtest::RemoveTree(directory_); }

    std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }

    LONG Verify(const Bytes& file, const tgsig::SignatureTrust& trust = Trust()) {
        const std::string path = PathOf("TessSvcA.exe");
        tgtest::WriteBytes(path, file);
        return VerifyFileSignatureWith(path.c_str(), trust);
    }

    std::string directory_ = tgtest::MakeTempDirectory("tgsig.");
};

// ---------------------------------------------------------------------------
// The table of signatures.

struct SignatureCase {
    const char* name;
    Bytes (*make)();
    LONG expected;
};

const SignatureCase kSignatureCases[] = {
    {"SignedByThePublisher", [] { return SignedByPublisher(); }, 1},
    {"NothingSignedButTheSignature",
     [] { return tgtest::Signed({}, RequestFor(identities->signer.get())); }, 1},

    // The publisher test: the subject's simple display name must begin
    // with the publisher text, case-sensitively; anything may follow.
    {"SubjectGoesOnAfterThePublisher", [] { return SignedBy("Brightfold, Inc. Tools Division"); },
     1},
    {"PublisherInLowerCase", [] { return SignedBy("brightfold, inc."); }, 0},
    {"PublisherCutShort", [] { return SignedBy("Brightfold, Inc"); }, 0},
    {"PublisherAfterALeadingSpace", [] { return SignedBy(" Brightfold, Inc."); }, 0},
    {"PublisherOnlyInTheOrganization", [] { return SignedBy("Someone Else", kPublisher); }, 0},
    {"PublisherInTheOrganizationWithoutCommonName", [] { return SignedBy("", kPublisher); }, 1},

    // The signer and its certificate.
    {"SignerCertificateNotCarried",
     [] {
         tgsign::SignRequest request = RequestFor(identities->signer.get());
         request.carryCertificate = false;
         return SignedWith(request);
     },
     0},
    {"SignerCertificateForTimeStampingOnly",
     [] { return SignedBy(kPublisher, "", CertRole::TimeStamping); }, 0},
    {"SignerFromAnUntrustedRoot",
     [] { return SignedWith(RequestFor(identities->otherSigner.get())); }, 0},
    {"SignerExpiredSinceButValidWhenSigned",
     [] { return SignerValidFor("20010101000000Z", "20100101000000Z", "20050101000000Z"); }, 1},
    {"SignedAfterTheSignerExpired",
     [] { return SignerValidFor("20010101000000Z", "20100101000000Z", "20120101000000Z"); }, 0},

    // The counter-signature.
    {"WithoutCounterSignature",
     [] {
         tgsign::SignRequest request = RequestFor(identities->signer.get());
         request.stamp.reset();
         return SignedWith(request);
     },
     0},
    {"StampCertificateNotCarried",
     [] {
         tgsign::SignRequest request = RequestFor(identities->signer.get());
         request.stamp->carryCertificate = false;
         return SignedWith(request);
     },
     0},
    {"StampWithoutSigningTime",
     [] {
         tgsign::SignRequest request = RequestFor(identities->signer.get());
         request.stamp->withSigningTime = false;
         return SignedWith(request);
     },
     0},
    {"StampFromAnUntrustedRoot",
     [] {
         tgsign::SignRequest request = RequestFor(identities->signer.get());
         request.stamp->cert = identities->otherStamp.get();
         return SignedWith(request);
     },
     0},
    {"StampSignedWithAnotherKey",
     [] {
         tgsign::SignRequest request = RequestFor(identities->signer.get());
         request.stamp->key = identities->otherRoot.key.get();  // not the stamp's key
         return SignedWith(request);
     },
     0},
    {"CounterSignatureCopiedFromAnotherFile",
     [] {
         Bytes other = tgtest::ProgramBytes(5000);
         return tgtest::WithCounterSignatureOf(
             SignedByPublisher(), tgtest::Signed(other, RequestFor(identities->signer.get())));
     },
     0},
    // The copying itself keeps a counter-signature intact.
    {"CounterSignatureCopiedWithinItsOwnFile",
     [] {
         Bytes file = SignedByPublisher();
         return tgtest::WithCounterSignatureOf(file, file);
     },
     1},

    // The signing time against the time-stamp certificate's validity, both
    // ends included.
    {"SignedAtTheStampsFirstSecond", [] { return SignedAt(kStampFrom); }, 1},
    {"SignedOneSecondBeforeTheStamp", [] { return SignedAt("20010601115959Z"); }, 0},
    {"SignedAtTheStampsLastSecond", [] { return SignedAt(kStampUntil); }, 1},
    {"SignedOneSecondAfterTheStamp", [] { return SignedAt("20600601120001Z"); }, 0},
    {"SignedAfter2049", [] { return SignedAt("20550101000000Z"); }, 1},

    // An RFC 3161 token in place of the counter-signature: the same tests of
    // its time against the signer's and its own certificate's validity, and
    // a token that must be sound and belong to this signature.
    {"Rfc3161StampedByThePublisher", [] { return Rfc3161Stamped([](auto&) {}); }, 1},
    {"Rfc3161AtTheStampsFirstSecond", [] { return SignedAt(kStampFrom, StampKind::Rfc3161); }, 1},
    {"Rfc3161OneSecondBeforeTheStamp",
     [] { return SignedAt("20010601115959Z", StampKind::Rfc3161); }, 0},
    {"Rfc3161AtTheStampsLastSecond", [] { return SignedAt(kStampUntil, StampKind::Rfc3161); }, 1},
    {"Rfc3161OneSecondAfterTheStamp",
     [] { return SignedAt("20600601120001Z", StampKind::Rfc3161); }, 0},
    {"Rfc3161SignerExpiredSinceButValidWhenStamped",
     [] {
         return SignerValidFor("20010101000000Z", "20100101000000Z", "20050101000000Z",
                               StampKind::Rfc3161);
     },
     1},
    {"Rfc3161StampedBeforeTheSignerWasValid",
     [] {
         return SignerValidFor("20010101000000Z", "20100101000000Z", "20001231235959Z",
                               StampKind::Rfc3161);
     },
     0},
    {"Rfc3161StampedAfterTheSignerExpired",
     [] {
         return SignerValidFor("20010101000000Z", "20100101000000Z", "20120101000000Z",
                               StampKind::Rfc3161);
     },
     0},
    {"Rfc3161TokenWithoutItsCertificate",
     [] { return Rfc3161Stamped([](auto& request) { request.stamp->carryCertificate = false; }); },
     0},
    {"Rfc3161TokenFromAnUntrustedRoot",
     [] {
         return Rfc3161Stamped(
             [](auto& request) { request.stamp->cert = identities->otherStamp.get(); });
     },
     0},
    {"Rfc3161TokenCopiedFromAnotherFile",
     [] {
         auto rfc3161 = [](auto& request) { request.stamp->kind = StampKind::Rfc3161; };
         tgsign::SignRequest other = RequestFor(identities->signer.get());
         rfc3161(other);
         return tgtest::WithCounterSignatureOf(Rfc3161Stamped([](auto&) {}),
                                               tgtest::Signed(tgtest::ProgramBytes(5000), other),
                                               tgtest::kRfc3161StampAttribute);
     },
     0},
    {"Rfc3161TokenCopiedWithinItsOwnFile",
     [] {
         Bytes file = Rfc3161Stamped([](auto&) {});
         return tgtest::WithCounterSignatureOf(file, file, tgtest::kRfc3161StampAttribute);
     },
     1},
};

void PrintTo(const SignatureCase& signatureCase, std::ostream* out) {
    *out << signatureCase.name;
}

class SignatureTableTest : public AuthenticityTest,
                           public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureTableTest, GivesTheExpectedResult) {
    const Bytes file = GetParam().make();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Verify(file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Signatures, SignatureTableTest, ::testing::ValuesIn(kSignatureCases),
                         [](const ::testing::TestParamInfo<SignatureCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Chains found trusted before: a trust takes one again only for the same
// certificates, and checks the times every time. The other root has the
// same name as the trusted one, and its signer the same names and key as
// the publisher's.

Bytes SignedByAt(X509* signerCert, const char* time) {
    tgsign::SignRequest request = RequestFor(signerCert);
    request.stamp = StampAt(time);
    return SignedWith(request);
}

TEST_F(AuthenticityTest, AChainFoundTrustedVouchesOnlyForItsOwnCertificatesAndTimes) {
    const tgsig::UniqueCert limited =
        tgtest::IssueFrom(identities->root, CertRole::CodeSigning, kPublisher, "",
                          "20010101000000Z", "20100101000000Z", identities->signerKey.get());
    tgsign::SignRequest otherStamp = RequestFor(identities->signer.get());
    otherStamp.stamp->cert = identities->otherStamp.get();
    const struct {
        const char* what;
        Bytes file;
        LONG expected;
    } files[] = {
        {"the publisher's chains, found trusted", SignedByPublisher(), 1},
        {"a signer of the same names from the other root",
         SignedWith(RequestFor(identities->otherSigner.get())), 0},
        {"a time stamp of the same names from the other root", SignedWith(otherStamp), 0},
        {"a signer within its validity, found trusted",
         SignedByAt(limited.get(), "20050101000000Z"), 1},
        {"the same signer stamped after its validity", SignedByAt(limited.get(), "20120101000000Z"),
         0},
    };
    const tgsig::SignatureTrust trust = tgtest::TrustIn(identities->root.cert.get(), kPublisher);
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        EXPECT_EQ(Verify(file.file, trust), file.expected);
    }
}

// ---------------------------------------------------------------------------
// Several signers: only the first one in the file is examined.

TEST_F(AuthenticityTest, OnlyTheFirstSignerIsExamined) {
    // Issuers' names decide the signers' order in the file (see
    // SignedTwice): "Test Root 0" < "Test Root A" < "Test Root B".
    EVP_PKEY* trustedKey = identities->root.key.get();
    EVP_PKEY* otherKey = identities->otherRoot.key.get();
    const KeyAndCert trustedRoot = tgtest::MakeRoot("Test Root A", kLongAgo, kFarAhead, trustedKey);
    const KeyAndCert sortsBefore = tgtest::MakeRoot("Test Root 0", kLongAgo, kFarAhead, otherKey);
    const KeyAndCert sortsAfter = tgtest::MakeRoot("Test Root B", kLongAgo, kFarAhead, otherKey);
    EVP_PKEY* key = identities->signerKey.get();
    auto signerFrom = [key](const KeyAndCert& root) {
        return tgtest::IssueFrom(root, CertRole::CodeSigning, kPublisher, "", kLongAgo, kFarAhead,
                                 key, 0x7000000000000001);
    };
    const tgsig::UniqueCert trusted = signerFrom(trustedRoot);
    const tgsig::UniqueCert untrustedFirst = signerFrom(sortsBefore);
    const tgsig::UniqueCert untrustedSecond = signerFrom(sortsAfter);
    const tgsig::UniqueCert stamp =
        tgtest::IssueFrom(trustedRoot, CertRole::TimeStamping, "Test Time Stamp", "", kStampFrom,
                          kStampUntil, identities->stampKey.get());
    const tgsig::SignatureTrust trust = tgtest::TrustIn(trustedRoot.cert.get(), kPublisher);
    const tgsign::StampRequest stampRequest{identities->stampKey.get(), stamp.get(), kSignedAt};

    const Bytes trustedThenUntrusted = tgtest::SignedTwice(Program(), {untrustedSecond.get(), key},
                                                           {trusted.get(), key}, stampRequest);
    ASSERT_EQ(X509_cmp(tgtest::FirstSignerCertificate(trustedThenUntrusted).get(), trusted.get()),
              0);
    EXPECT_EQ(Verify(trustedThenUntrusted, trust), 1);

    const Bytes untrustedThenTrusted = tgtest::SignedTwice(
        Program(), {trusted.get(), key}, {untrustedFirst.get(), key}, stampRequest);
    ASSERT_EQ(
        X509_cmp(tgtest::FirstSignerCertificate(untrustedThenTrusted).get(), untrustedFirst.get()),
        0);
    EXPECT_EQ(Verify(untrustedThenTrusted, trust), 0);
}

// ---------------------------------------------------------------------------
// The publisher text, character by character.

TEST_F(AuthenticityTest, EveryCharacterOfThePublisherCounts) {
    const std::string publisher = kPublisher;
    for (size_t i = 0; i < publisher.size(); ++i) {
        std::string changed = publisher;
        const char c = changed[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        changed[i] = letter ? static_cast<char>(c ^ 0x20) : '#';  // other case, or other sign
        SCOPED_TRACE("subject \"" + changed + "\"");
        EXPECT_EQ(Verify(SignedBy(changed)), 0);
        EXPECT_EQ(Verify(SignedBy(changed + " Tools Division")), 0);
    }
}

// ---------------------------------------------------------------------------
// Damage: one flipped byte in each part of a signed file, cuts, additions.

TEST_F(AuthenticityTest, OneFlippedByteAnywhereFails) {
    const Bytes file = SignedByPublisher();
    ASSERT_EQ(Verify(file), 1);
    tgtest::SignatureLandmarks at;
    ASSERT_TRUE(tgtest::FindLandmarks(file, &at));

    const struct {
        const char* part;
        size_t offset;
    } places[] = {
        {"content: first byte", 0},
        {"content: middle", at.blobStart / 2},
        {"content: last byte", at.blobStart - 1},
        {"blob: first byte", at.blobStart},
        {"blob: signer's signature value", at.signerSignature},
        {"blob: signer's message digest", at.signerDigest},
        {"blob: signer certificate's serial number", at.signerSerial},
        {"blob: counter-signature's signature value", at.stampSignature},
        {"blob: counter-signature's message digest", at.stampDigest},
        {"blob: signing time", at.signingTime},
        {"blob: time-stamp certificate's public key", at.stampPublicKey},
        {"blob: last byte", at.trailerStart - 1},
        {"trailer: length, low byte", at.trailerStart},
        {"trailer: length, second byte", at.trailerStart + 1},
        {"trailer: length, third byte", at.trailerStart + 2},
        {"trailer: length, high byte", at.trailerStart + 3},
        {"trailer: magic, first byte", at.trailerStart + 4},
        {"trailer: magic, last byte", file.size() - 1},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.part);
        Bytes damaged = file;
        damaged[place.offset] ^= 0x01;
        EXPECT_EQ(Verify(damaged), 0);
    }
}

TEST_F(AuthenticityTest, TruncatedOrExtendedFileFails) {
    const Bytes file = SignedByPublisher();
    ASSERT_EQ(Verify(file), 1);
    tgsig::SignedFileParts parts;
    ASSERT_TRUE(tgsig::SplitSignedFile(file.data(), file.size(), &parts));
    const size_t blobEnd = parts.contentSize + parts.blobSize;

    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"last byte cut", Bytes(file.begin(), file.end() - 1)},
        {"trailer cut", Bytes(file.begin(), file.begin() + static_cast<long>(blobEnd))},
        {"half the blob cut",
         Bytes(file.begin(),
               file.begin() + static_cast<long>(parts.contentSize + parts.blobSize / 2))},
        {"unsigned: content only",
         Bytes(file.begin(), file.begin() + static_cast<long>(parts.contentSize))},
        {"empty", Bytes()},
        {"a byte after the trailer",
         [&] {
             Bytes longer = file;
             longer.push_back(0);
             return longer;
         }()},
    };
    for (const auto& each : files) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(Verify(each.bytes), 0);
    }
}

// The token's time is covered by its signature: a time changed inside it
// fails, wherever the change would move it.
TEST_F(AuthenticityTest, Rfc3161TokenWithItsTimeChangedFails) {
    const Bytes file = SignedAt(kSignedAt, StampKind::Rfc3161);
    ASSERT_EQ(Verify(file), 1);
    const std::string time = kSignedAt;
    const auto at = std::search(file.begin(), file.end(), time.begin(), time.end());
    ASSERT_NE(at, file.end());
    for (size_t digit : {size_t{3}, size_t{13}}) {  // the year, the seconds
        SCOPED_TRACE(digit);
        Bytes changed = file;
        changed[static_cast<size_t>(at - file.begin()) + digit] ^= 0x01;
        EXPECT_EQ(Verify(changed), 0);
    }
}

// ---------------------------------------------------------------------------
// Paths.

// A path of exactly `length` characters under `directory`, its directories
// made (a name may have at most 255 bytes).
std::string PathOfLength(const std::string& directory, size_t length) {
    std::string path = directory;
    while (length - path.size() > 201) {
        path += "/" + std::string(200, 'd');
        std::filesystem::create_directory(path);
    }
    return path + "/" + std::string(length - path.size() - 1, 'f');
}

TEST_F(AuthenticityTest, PathOfMoreThan259CharactersFails) {
    const Bytes file = SignedByPublisher();
    for (size_t length : {size_t{259}, size_t{260}, size_t{300}}) {
        const std::string path = PathOfLength(directory_, length);
        ASSERT_EQ(path.size(), length);
        tgtest::WriteBytes(path, file);
        SCOPED_TRACE(length);
        EXPECT_EQ(VerifyFileSignatureWith(path.c_str(), Trust()), length <= 259 ? 1 : 0);
    }
}

TEST_F(AuthenticityTest, PathThatCannotBeOpenedFails) {
    EXPECT_EQ(VerifyFileSignatureWith(PathOf("missing.exe").c_str(), Trust()), 0);
    EXPECT_EQ(VerifyFileSignatureWith(directory_.c_str(), Trust()), 0);
    EXPECT_EQ(VerifyFileSignatureWith("", Trust()), 0);
}

// ---------------------------------------------------------------------------
// The trust built into the program, on the build's own signed sample.

TEST_F(AuthenticityTest, BuildsSignedSamplePassesWithTheBuiltInTrust) {
    EXPECT_GE(BuiltInSignatureTrust().rootCount(), 1u);
    EXPECT_FALSE(BuiltInSignatureTrust().publisher().empty());
    const std::string sample = tgtest::BinPath("signed_sample");
    EXPECT_EQ(VerifyFileSignature(sample.c_str()), 1);

    // Still a program that runs, signature and all.
    tgtest::ChildOptions run;
    run.argv = {sample};
    EXPECT_EQ(tgtest::RunChild(run).exitCode, 0);

    std::string bytes = tgtest::ReadFile(sample);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 3] ^= 0x01;
    tgtest::WriteFile(PathOf("damaged"), bytes);
    EXPECT_EQ(VerifyFileSignature(PathOf("damaged").c_str()), 0);
}

TEST_F(AuthenticityTest, BuiltInTrustRefusesAnotherRoot) {
    const std::string path = PathOf("TessSvcA.exe");
    tgtest::WriteBytes(path, SignedByPublisher());
    EXPECT_EQ(VerifyFileSignatureWith(path.c_str(), Trust()), 1);
    EXPECT_EQ(VerifyFileSignature(path.c_str()), 0);
}

}  // namespace
