// Whether a signature is intact and trusted: this platform's stand-in for
// Windows' trust check. The signer's signature must cover the file's bytes,
// and its certificate must chain to one of our trusted roots (no revocation
// check). When the signer is counter-signed, the counter-signature must be
// sound too, as Windows' trust check demands: it signs the digest of the
// signer's signature value, its certificate is carried in the signature and
// chains to a trusted root, and the signer's chain is then checked at the
// signing time instead of today.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/openssl_ptr.h"
#include "platform/signature_reader.h"

namespace tgsig {

class VerifiedChains;  // signature_trust.cpp

// The trusted roots and the publisher text that a signer's subject must
// begin with. Built once, read by any number of checks at the same time.
// It remembers the chains that it found trusted (see CertificateTrustedAt).
class SignatureTrust {
  public:
    // `rootsPem` holds one or more PEM certificates; anything else in it is
    // skipped.
    SignatureTrust(const void* rootsPem, size_t size, std::string publisher);
    SignatureTrust(SignatureTrust&&) noexcept;
    ~SignatureTrust();

    size_t rootCount() const { return rootCount_; }
    X509_STORE* roots() const { return roots_.get(); }
    const std::string& publisher() const { return publisher_; }
    VerifiedChains& verifiedChains() const { return *verified_; }

  private:
    UniqueStore roots_;
    size_t rootCount_ = 0;
    std::string publisher_;
    std::unique_ptr<VerifiedChains> verified_;
};

// True when `cert` is allowed for `usage` (an XKU_* bit) and chains to a
// trusted root through the certificates `carried`, every certificate of the
// chain valid at `when`, both ends included. A chain found for the same
// certificate, carried certificates (their exact DER) and usage before is
// taken from `trust` without building it again; the times are checked
// every time.
bool CertificateTrustedAt(X509* cert, STACK_OF(X509) * carried, const SignatureTrust& trust,
                          const ASN1_TIME* when, uint32_t usage);

// The trust step of the check: true when the first signer's signature is
// intact and trusted, as described above. The time-stamp may be the legacy
// counter-signature or an RFC 3161 token (platform/signature_rfc3161.h);
// both are judged alike.
bool SignatureIsTrusted(const EmbeddedSignature& signature, const SignatureTrust& trust);

}  // namespace tgsig
