// Reading the signature that a signed file carries: the embedded SignedData,
// its first signer, certificates found by issuer and serial number, simple
// display names, the time-stamp counter-signature and its signing time.
// Nothing here decides trust (platform/signature_trust does), and nothing
// here writes anything anywhere.
#pragma once

#include <cstddef>
#include <string>

#include "platform/openssl_ptr.h"
#include "platform/signature_format.h"

namespace tgsig {

// The opened signature of one file: its message and the certificates it
// carries. The views point into the caller's bytes.
struct EmbeddedSignature {
    SignedFileParts parts;
    UniquePkcs7 message;

    STACK_OF(X509) * certificates() const { return message->d.sign->cert; }
};

// Opens the signature: a DER SignedData that fills the blob exactly, is
// detached (carries no content of its own) and has at least one signer.
bool OpenEmbeddedSignature(const unsigned char* bytes, size_t size, EmbeddedSignature* signature);

// The signature's first signer; only that one is ever examined.
PKCS7_SIGNER_INFO* FirstSigner(const EmbeddedSignature& signature);

// The certificate carried in the signature whose issuer and serial number
// are those that `signer` names; null when there is none.
X509* FindSignerCertificate(const EmbeddedSignature& signature, const PKCS7_SIGNER_INFO* signer);

// A certificate's simple display name, as Windows picks it: the first common
// name, else organizational unit, organization or e-mail attribute; else the
// first e-mail address in the alternative-name extension; else the name's
// first attribute; else an empty text. Cut at 255 bytes (and at a NUL, as a
// C string would be). False when the chosen text cannot be converted.
enum class NameOf { Issuer, Subject };
inline constexpr size_t kMaxDisplayName = 255;
bool SimpleDisplayName(const X509* cert, NameOf which, std::string* name);

// True when `signer` carries a counter-signature attribute with a value.
bool HasCounterSignature(const PKCS7_SIGNER_INFO* signer);

// The first counter-signature attribute's first value, decoded as a signer
// information; null when there is none or it does not decode exactly.
UniqueSignerInfo DecodeCounterSigner(const PKCS7_SIGNER_INFO* signer);

// The first signing-time attribute among the authenticated ones, as a valid
// UTCTime or GeneralizedTime; null otherwise. Owned by `counterSigner`.
const ASN1_TIME* SigningTime(const PKCS7_SIGNER_INFO* counterSigner);

// True when `time` lies within the certificate's validity period, both ends
// included.
bool TimeWithinValidity(const ASN1_TIME* time, const X509* cert);

}  // namespace tgsig
