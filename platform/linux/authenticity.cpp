// VerifyFileSignature: the file-level steps (open, the wide path's limits,
// reading the bytes once) around the signature check of
// platform/signature_check, with the trust built into the program.
#include "platform/authenticity.h"

#include <string>
#include <vector>

#include "platform/authenticity_path.h"
#include "platform/embedded_trust.h"
#include "platform/linux/built_in_trust.h"
#include "platform/signature_check.h"

const tgsig::SignatureTrust& BuiltInSignatureTrust(ExpectedSigner signer) {
    // Immutable once made; OpenSSL's store may be read by several threads.
    static const tgsig::SignatureTrust publisher(
        tg_trusted_roots_pem, tg_trusted_roots_pem_size,
        std::string(reinterpret_cast<const char*>(tg_expected_publisher),
                    tg_expected_publisher_size));
    static const tgsig::SignatureTrust driverSigner(
        tg_trusted_roots_pem, tg_trusted_roots_pem_size,
        std::string(reinterpret_cast<const char*>(tg_driver_signer), tg_driver_signer_size));
    return signer == ExpectedSigner::kDriverSigner ? driverSigner : publisher;
}

LONG VerifyFileSignatureWith(LPCSTR path, const tgsig::SignatureTrust& trust) {
    // Here the file is then read through the same narrow path.
    WCHAR widePath[MAX_PATH];
    if (!OpenableWithinPathLimit(path, widePath)) return kFileNotAuthentic;

    // The checks read the bytes once, so they all judge the same bytes.
    std::vector<unsigned char> bytes;
    if (!tgsig::ReadWholeFile(path, &bytes)) return kFileNotAuthentic;
    return tgsig::VerifySignedBytes(bytes.data(), bytes.size(), trust) == 1 ? kFileAuthentic
                                                                            : kFileNotAuthentic;
}

LONG VerifyFileSignature(LPCSTR path) {
    return VerifyFileSignatureBy(path, ExpectedSigner::kPublisher);
}

LONG VerifyFileSignatureBy(LPCSTR path, ExpectedSigner signer) {
    return VerifyFileSignatureWith(path, BuiltInSignatureTrust(signer));
}
