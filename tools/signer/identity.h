// Making signing identities with OpenSSL: keys, and the three kinds of
// certificate a signed program needs (a root authority, a code-signing
// certificate, a time-stamp certificate). `tgsign make-identity` makes the
// build's development identity with it; tests make their own.
#pragma once

#include <string>

#include "platform/openssl_ptr.h"

namespace tgsign {

using tgsig::UniqueCert;
using tgsig::UniqueKey;

enum class CertRole { RootAuthority, CodeSigning, TimeStamping };

struct CertRequest {
    CertRole role = CertRole::CodeSigning;
    std::string commonName;    // left out when empty
    std::string organization;  // left out when empty
    // "YYYYMMDDHHMMSSZ"; when empty, from a day ago for `validDays` days.
    std::string notBefore;
    std::string notAfter;
    long validDays = 20 * 365;
    unsigned long serial = 0;  // 0: a random one
};

// A new RSA key (tests make smaller ones, faster); null on failure.
UniqueKey GenerateKey(unsigned int bits = 2048);

// A certificate for `subjectKey` as `request` describes it, signed with
// `issuerKey` in the name of `issuerCert`, or self-signed when `issuerCert`
// is null. Null on failure.
UniqueCert IssueCertificate(const CertRequest& request, EVP_PKEY* subjectKey, X509* issuerCert,
                            EVP_PKEY* issuerKey);

// A root, a code-signing certificate whose subject's common name is
// `publisher`, and a time-stamp certificate, each with its own key. The
// code-signing certificate is valid from `signerNotBefore`
// ("YYYYMMDDHHMMSSZ") when it is given, for tests of signing times outside
// it.
struct Identity {
    UniqueKey rootKey;
    UniqueCert root;
    UniqueKey signerKey;
    UniqueCert signer;
    UniqueKey stampKey;
    UniqueCert stamp;
};
bool MakeIdentity(const std::string& publisher, Identity* identity,
                  const std::string& signerNotBefore = "");

}  // namespace tgsign
