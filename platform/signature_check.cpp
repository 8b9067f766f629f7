// The steps of the signature check, in the order Windows' code takes them:
// trust, the first signer, its certificate, its names, the publisher, the
// time stamp's signer (a legacy counter-signature or an RFC 3161 token), its
// certificate, and the signing time within that certificate's validity. The first step that fails
// decides: 0.
#include "platform/signature_check.h"

#include <openssl/err.h>

#include <string>

#include "platform/signature_rfc3161.h"

namespace tgsig {

namespace {

// A case-sensitive comparison of exactly as many characters as the
// publisher text has; anything may follow them.
bool BeginsWithPublisher(const std::string& subject, const std::string& publisher) {
    return subject.compare(0, publisher.size(), publisher) == 0;
}

int CheckSignature(const unsigned char* bytes, size_t size, const SignatureTrust& trust) {
    EmbeddedSignature signature;
    if (!OpenEmbeddedSignature(bytes, size, &signature)) return 0;
    if (!SignatureIsTrusted(signature, trust)) return 0;

    const PKCS7_SIGNER_INFO* signer = FirstSigner(signature);
    const X509* signerCert = FindSignerCertificate(signature, signer);
    if (!signerCert) return 0;

    std::string issuer, subject;
    if (!SimpleDisplayName(signerCert, NameOf::Issuer, &issuer)) return 0;
    if (!SimpleDisplayName(signerCert, NameOf::Subject, &subject)) return 0;
    if (!BeginsWithPublisher(subject, trust.publisher())) return 0;

    // Without the legacy counter-signature, an RFC 3161 token stands in its
    // place, with the same test of its time.
    if (!HasCounterSignature(signer) && HasRfc3161Stamp(signer)) {
        Rfc3161Stamp stamp;
        if (!OpenRfc3161Stamp(signer, &stamp)) return 0;
        return TimeWithinValidity(stamp.time(), stamp.cert) ? 1 : 0;
    }
    UniqueSignerInfo counterSigner = DecodeCounterSigner(signer);
    if (!counterSigner) return 0;
    const X509* stampCert = FindSignerCertificate(signature, counterSigner.get());
    if (!stampCert) return 0;

    const ASN1_TIME* signedAt = SigningTime(counterSigner.get());
    return signedAt && TimeWithinValidity(signedAt, stampCert) ? 1 : 0;
}

}  // namespace

int VerifySignedBytes(const unsigned char* bytes, size_t size, const SignatureTrust& trust) {
    // OpenSSL queues an error for every failed parse; none of them concern
    // the caller, whose own queued errors stay as they were.
    ERR_set_mark();
    const int result = CheckSignature(bytes, size, trust);
    ERR_pop_to_mark();
    return result;
}

}  // namespace tgsig
