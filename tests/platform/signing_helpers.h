// Test helpers for signatures: identities made in the test process, signed
// files built from them, and the hand-made damage that the signer never
// produces (a counter-signature moved from another file, a second signer,
// bytes found and flipped inside the signature).
#pragma once

#include <string>
#include <vector>

#include "identity.h"
#include "platform/signature_trust.h"
#include "sign.h"

namespace tgtest {

using Bytes = std::vector<unsigned char>;

// A key for tests: RSA, smaller than a real one, so that making identities
// stays quick; the checks do not depend on the key size.
tgsig::UniqueKey TestKey();

// A key and a certificate issued for it.
struct KeyAndCert {
    tgsig::UniqueKey key;
    tgsig::UniqueCert cert;
};

// A self-signed root, valid from `notBefore` to `notAfter`
// ("YYYYMMDDHHMMSSZ"), with a new key or the one given.
KeyAndCert MakeRoot(const std::string& commonName, const std::string& notBefore,
                    const std::string& notAfter, EVP_PKEY* key = nullptr);

// A certificate for `key` issued by `root` (with a random serial number
// unless one is given).
tgsig::UniqueCert IssueFrom(const KeyAndCert& root, tgsign::CertRole role,
                            const std::string& commonName, const std::string& organization,
                            const std::string& notBefore, const std::string& notAfter,
                            EVP_PKEY* key, unsigned long serial = 0);

std::string CertificatePem(X509* cert);

// Trust in `root` alone, with the given publisher text.
tgsig::SignatureTrust TrustIn(X509* root, const std::string& publisher);

// Some bytes that stand in for a program: an ELF-like header, then a
// pattern that differs at every position.
Bytes ProgramBytes(size_t size);

// `content` signed as `request` says; empty (and a test failure) on error.
Bytes Signed(const Bytes& content, const tgsign::SignRequest& request);

// `content` signed by two signers, each counter-signed as `stamp` says.
// The encoding sorts the signers (a SET OF): with equal key sizes and
// serial numbers of equal length, the one whose issuer's name sorts first
// comes first.
struct SignerPair {
    X509* cert;
    EVP_PKEY* key;
};
Bytes SignedTwice(const Bytes& content, SignerPair first, SignerPair second,
                  const tgsign::StampRequest& stamp);

// `target` with the time-stamp of its first signer (the attribute with the
// object identifier `attribute`: the legacy counter-signature unless told)
// replaced by the one in `donor`.
inline constexpr char kLegacyStampAttribute[] = "1.2.840.113549.1.9.6";
inline constexpr char kRfc3161StampAttribute[] = "1.3.6.1.4.1.311.3.3.1";
Bytes WithCounterSignatureOf(const Bytes& target, const Bytes& donor,
                             const char* attribute = kLegacyStampAttribute);

// The certificate of the first signer in the file, as it lies there.
tgsig::UniqueCert FirstSignerCertificate(const Bytes& signedFile);

// Where things lie inside a signed file (offsets from the file's start), for
// flipping one byte of each.
struct SignatureLandmarks {
    size_t blobStart = 0;
    size_t trailerStart = 0;
    size_t signerSignature = 0;  // the first signer's signature value
    size_t signerDigest = 0;     // its message-digest attribute's value
    size_t stampSignature = 0;   // the counter-signer's signature value
    size_t stampDigest = 0;      // the counter-signer's message-digest value
    size_t signingTime = 0;      // the signing time's text
    size_t signerSerial = 0;     // the signer certificate's serial number
    size_t stampPublicKey = 0;   // the time-stamp certificate's public key
};
bool FindLandmarks(const Bytes& signedFile, SignatureLandmarks* landmarks);

void WriteBytes(const std::string& path, const Bytes& bytes);

}  // namespace tgtest
