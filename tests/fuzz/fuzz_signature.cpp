// Fuzzes the signature reader. Any bytes are taken as a signed file and go
// through the whole signature check, and then through each reading step on
// its own, so that inputs which fail the trust step still reach the later
// steps (names, counter-signature, signing time).
//
// The check trusts the roots in the PEM file that TG_FUZZ_TRUSTED_ROOTS
// names, if any: with the build's roots there (build/signing/root-ca.pem)
// and files signed by the build's identity as seeds, unchanged inputs pass
// every step.
#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/signature_check.h"
#include "platform/signature_reader.h"

namespace {

const tgsig::SignatureTrust& FuzzTrust() {
    static const tgsig::SignatureTrust* trust = [] {
        std::vector<unsigned char> pem;
        if (const char* path = std::getenv("TG_FUZZ_TRUSTED_ROOTS")) {
            tgsig::ReadWholeFile(path, &pem);
        }
        return new tgsig::SignatureTrust(pem.data(), pem.size(), "Brightfold, Inc.");
    }();
    return *trust;
}

void ReadNames(const X509* cert) {
    std::string name;
    tgsig::SimpleDisplayName(cert, tgsig::NameOf::Issuer, &name);
    tgsig::SimpleDisplayName(cert, tgsig::NameOf::Subject, &name);
}

void ReadEveryPart(const uint8_t* data, size_t size) {
    tgsig::EmbeddedSignature signature;
    if (!tgsig::OpenEmbeddedSignature(data, size, &signature)) return;
    for (int i = 0; i < sk_X509_num(signature.certificates()); ++i) {
        ReadNames(sk_X509_value(signature.certificates(), i));
    }
    const PKCS7_SIGNER_INFO* signer = tgsig::FirstSigner(signature);
    tgsig::FindSignerCertificate(signature, signer);
    tgsig::UniqueSignerInfo counterSigner = tgsig::DecodeCounterSigner(signer);
    if (!counterSigner) return;
    const X509* stampCert = tgsig::FindSignerCertificate(signature, counterSigner.get());
    const ASN1_TIME* signedAt = tgsig::SigningTime(counterSigner.get());
    if (stampCert && signedAt) tgsig::TimeWithinValidity(signedAt, stampCert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tgsig::VerifySignedBytes(data, size, FuzzTrust());
    ReadEveryPart(data, size);
    ERR_clear_error();
    return 0;
}
