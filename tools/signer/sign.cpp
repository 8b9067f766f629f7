// Making signatures: the SignedData, its counter-signature, and the signed
// file.
#include "sign.h"

#include <openssl/err.h>

#include <climits>
#include <cstdio>
#include <utility>

#include "der.h"
#include "openssl_error.h"
#include "platform/signature_format.h"
#include "rfc3161_token.h"

namespace tgsign {

namespace {

bool Fail(std::string* error, const std::string& what) {
    return tgsig::FailWithOpenSslReason(error, what);
}

// Serves functions that return a SignedData: the reason goes through Fail, whose bool is dropped,
// and the caller gets null.
UniquePkcs7 FailWithNull(std::string* error, const std::string& what) {
    Fail(error, what);
    return nullptr;
}

// Null when the time cannot be allocated or the text is not a valid time. A zero offset in
// X509_gmtime_adj means the current time. A given text is stored as the X.509 rules want it:
// "20300102030405Z" becomes the UTCTime "300102030405Z", while "20500102030405Z" stays a
// GeneralizedTime.
tgsig::UniqueTime SigningTimeOf(const StampRequest& stamp) {
    tgsig::UniqueTime time(ASN1_TIME_new());
    if (!time) return nullptr;
    const bool set = stamp.signingTime.empty()
                         ? X509_gmtime_adj(time.get(), 0) != nullptr
                         : ASN1_TIME_set_string_X509(time.get(), stamp.signingTime.c_str()) == 1;
    return set ? std::move(time) : nullptr;
}

// The counter-signer's authenticated attributes. The signing time goes in
// with the ASN.1 time's own type: years from 2050 on are GeneralizedTime.
bool AddStampAttributes(PKCS7_SIGNER_INFO* counterSigner, const PKCS7_SIGNER_INFO* signer,
                        const StampRequest& stamp, std::string* error) {
    // The type object comes from OpenSSL's static table, so there is nothing to hand over here,
    // unlike the allocated time below.
    if (PKCS7_add_signed_attribute(counterSigner, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                   OBJ_nid2obj(NID_pkcs7_data)) != 1) {
        return Fail(error, "cannot add the content type");
    }
    if (stamp.withSigningTime) {
        tgsig::UniqueTime time = SigningTimeOf(stamp);
        if (!time) return Fail(error, "bad signing time '" + stamp.signingTime + "'");
        const int type = time->type;
        if (PKCS7_add_signed_attribute(counterSigner, NID_pkcs9_signingTime, type, time.get()) !=
            1) {
            return Fail(error, "cannot add the signing time");
        }
        time.release();  // owned by the attribute now
    }
    // Only the bytes of the signature value are hashed, without their ASN.1 tag and length. The
    // digest is copied into the attribute, so this local buffer may go out of scope.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    const ASN1_OCTET_STRING* signatureValue = signer->enc_digest;
    if (EVP_Digest(signatureValue->data, static_cast<size_t>(signatureValue->length), digest,
                   &digestSize, EVP_sha256(), nullptr) != 1 ||
        PKCS7_add1_attrib_digest(counterSigner, digest, static_cast<int>(digestSize)) != 1) {
        return Fail(error, "cannot add the message digest");
    }
    return true;
}

// Attaches the counter-signer's DER form to `signer` as its
// counter-signature attribute.
bool AttachCounterSigner(PKCS7_SIGNER_INFO* signer, PKCS7_SIGNER_INFO* counterSigner,
                         std::string* error) {
    // A null pointer makes OpenSSL allocate the output buffer. ASN1_STRING_set copies from it, so
    // it can be freed before the result is checked; after a failed encoding it is still null and
    // freeing it does nothing.
    unsigned char* der = nullptr;
    const int size = i2d_PKCS7_SIGNER_INFO(counterSigner, &der);
    tgsig::UniqueString value(ASN1_STRING_new());
    const bool made = size > 0 && value && ASN1_STRING_set(value.get(), der, size) == 1;
    OPENSSL_free(der);
    // V_ASN1_SEQUENCE tells OpenSSL that the string already holds a whole encoded SEQUENCE. The
    // attribute is an unauthenticated one, so the signer's own signature stays valid. An attribute
    // of this type that is already there is replaced, not joined by a second one.
    if (!made || PKCS7_add_attribute(signer, NID_pkcs9_countersignature, V_ASN1_SEQUENCE,
                                     value.get()) != 1) {
        return Fail(error, "cannot attach the counter-signature");
    }
    value.release();  // owned by the attribute now
    return true;
}

}  // namespace

// The order is fixed: the attributes are completed, then signed, then the signed result is encoded
// into the signer. An index outside the signer list yields a null signer and is refused.
bool AddCounterSignature(PKCS7* signedData, const StampRequest& stamp, std::string* error,
                         int signerIndex) {
    PKCS7_SIGNER_INFO* signer =
        sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signedData), signerIndex);
    if (!signer) return Fail(error, "the signature has no signer to counter-sign");
    // This signer information never joins the SignedData's list of signers. Only its encoded copy
    // is attached, so the object itself is freed on return.
    tgsig::UniqueSignerInfo counterSigner(PKCS7_SIGNER_INFO_new());
    if (!counterSigner ||
        PKCS7_SIGNER_INFO_set(counterSigner.get(), stamp.cert, stamp.key, EVP_sha256()) != 1) {
        return Fail(error, "cannot make the counter-signer");
    }
    if (!AddStampAttributes(counterSigner.get(), signer, stamp, error)) return false;
    // The signature is made over the encoded authenticated attributes, so an attribute added after
    // this call would not match it.
    if (PKCS7_SIGNER_INFO_sign(counterSigner.get()) != 1) {
        return Fail(error, "cannot sign the counter-signature");
    }
    if (!AttachCounterSigner(signer, counterSigner.get(), error)) return false;
    // The certificate list is outside what the signers sign, so it can still grow at this point.
    // OpenSSL takes its own reference, and the caller keeps `stamp.cert`.
    if (stamp.carryCertificate && PKCS7_add_certificate(signedData, stamp.cert) != 1) {
        return Fail(error, "cannot add the time-stamp certificate");
    }
    return true;
}

UniquePkcs7 MakeSignedData(const unsigned char* content, size_t size, const SignRequest& request,
                           std::string* error) {
    // The memory BIO below takes its length as an int.
    if (size > INT_MAX) return FailWithNull(error, "file too large");
    // PKCS7_PARTIAL leaves the structure open, so that the signer can be added with SHA-256 and
    // the chain put in before PKCS7_final signs. PKCS7_BINARY keeps line endings in the content
    // from being translated, and PKCS7_DETACHED keeps the content out of the result.
    int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP | PKCS7_PARTIAL;
    UniquePkcs7 signedData(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
    // Adding the signer is the step that would put its certificate in, so the flag is needed only
    // from here on. It does not affect `request.chain`, whose certificates are added either way.
    if (!request.carryCertificate) flags |= PKCS7_NOCERTS;
    if (!signedData ||
        !PKCS7_sign_add_signer(signedData.get(), request.cert, request.key, EVP_sha256(), flags)) {
        return FailWithNull(error, "cannot add the signer");
    }
    for (X509* cert : request.chain) {
        if (PKCS7_add_certificate(signedData.get(), cert) != 1) {
            return FailWithNull(error, "cannot add a chain certificate");
        }
    }
    // The signature value, which the counter-signature covers, exists only
    // once the SignedData is final.
    // OpenSSL refuses a null buffer, even an empty one.
    static const unsigned char kNothing = 0;
    tgsig::UniqueBio data(BIO_new_mem_buf(size ? content : &kNothing, static_cast<int>(size)));
    if (!data || PKCS7_final(signedData.get(), data.get(), flags) != 1) {
        return FailWithNull(error, "cannot sign");
    }
    if (request.stamp) {
        // Both functions default to signer 0, the only one added above. If stamping fails, the
        // finished but unstamped SignedData is dropped.
        const bool stamped = request.stamp->kind == StampKind::Rfc3161
                                 ? AddRfc3161Stamp(signedData.get(), *request.stamp, error)
                                 : AddCounterSignature(signedData.get(), *request.stamp, error);
        if (!stamped) return nullptr;
    }
    return signedData;
}

std::vector<unsigned char> EncodeDer(PKCS7* signedData) {
    return Der<PKCS7>(signedData, i2d_PKCS7);
}

bool SignBytes(const std::vector<unsigned char>& content, const SignRequest& request,
               std::vector<unsigned char>* signedFile, std::string* error) {
    UniquePkcs7 signedData = MakeSignedData(content.data(), content.size(), request, error);
    if (!signedData) return false;
    // The output is assigned only after signing and encoding have succeeded, so a failure up to
    // here leaves `signedFile` as it was.
    const std::vector<unsigned char> blob = EncodeDer(signedData.get());
    if (blob.empty()) return Fail(error, "cannot encode the signature");
    *signedFile = content;
    tgsig::AppendSignature(signedFile, blob.data(), blob.size());
    return true;
}

// Everything that can fail in memory is done before the file is opened for writing, so a bad key,
// time or certificate leaves it untouched.
bool SignFileInPlace(const std::string& path, const SignRequest& request, std::string* error) {
    std::vector<unsigned char> content;
    if (!tgsig::ReadWholeFile(path.c_str(), &content)) return Fail(error, "cannot read " + path);
    // Without this check the new signature would cover the old one and its trailer as if they were
    // content.
    if (tgsig::HasSignatureTrailer(content.data(), content.size())) {
        return Fail(error, path + " is already signed; strip or rebuild it first");
    }
    std::vector<unsigned char> signedFile;
    if (!SignBytes(content, request, &signedFile, error)) return false;
    // Appending keeps the file's mode and owner.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return Fail(error, "cannot open " + path + " for writing");
    // The signed form begins with the unchanged content, so only its tail is written: with 1000
    // bytes of content and 3000 signed, the last 2000 are appended.
    const size_t added = signedFile.size() - content.size();
    const bool written = std::fwrite(signedFile.data() + content.size(), 1, added, file) == added;
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes the buffer, so an error such as a full disk may show only here.
    if (std::fclose(file) != 0 || !written) return Fail(error, "cannot write " + path);
    return true;
}

}  // namespace tgsign
