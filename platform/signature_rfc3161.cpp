// Opening and verifying an RFC 3161 time-stamp token with OpenSSL's CMS and
// TS_* calls. Whether the token's certificate is trusted is the trust step's
// question (signature_trust.cpp); here only the token itself is judged.
#include "platform/signature_rfc3161.h"

#include "platform/signature_certificates.h"

#include <cstring>

namespace tgsig {

namespace {

constexpr char kTokenAttribute[] = "1.3.6.1.4.1.311.3.3.1";

using UniqueObject = std::unique_ptr<ASN1_OBJECT, OpenSslDeleter<ASN1_OBJECT, ASN1_OBJECT_free>>;

// The first token attribute's first value, or null.
const ASN1_TYPE* TokenValue(const PKCS7_SIGNER_INFO* signer) {
    static const UniqueObject type(OBJ_txt2obj(kTokenAttribute, 1));
    const STACK_OF(X509_ATTRIBUTE)* attributes = signer->unauth_attr;
    if (!type || !attributes) return nullptr;
    const int index = X509at_get_attr_by_OBJ(attributes, type.get(), -1);
    if (index < 0) return nullptr;
    return X509_ATTRIBUTE_get0_type(X509at_get_attr(attributes, index), 0);
}

// The token's one signature verifies with a certificate that it carries,
// over the content it carries; the signer's certificate is kept.
bool TokenSignatureVerifies(Rfc3161Stamp* stamp) {
    CMS_ContentInfo* token = stamp->token.get();
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(token);
    if (sk_CMS_SignerInfo_num(signers) != 1) return false;
    stamp->carried.reset(CMS_get1_certs(token));
    if (!stamp->carried) return false;
    // No chain here: the trust step checks it at the stamp's own time.
    if (CMS_verify(token, nullptr, nullptr, nullptr, nullptr,
                   CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
        return false;
    }
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    for (int i = 0; i < sk_X509_num(stamp->carried.get()); ++i) {
        X509* cert = sk_X509_value(stamp->carried.get(), i);
        if (CMS_SignerInfo_cert_cmp(signer, cert) == 0) stamp->cert = cert;
    }
    return stamp->cert != nullptr;
}

// The token's imprint is the digest of the stamped signature value.
bool ImprintMatches(TS_TST_INFO* info, const PKCS7_SIGNER_INFO* signer) {
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
    const X509_ALGOR* algorithm = imprint ? TS_MSG_IMPRINT_get_algo(imprint) : nullptr;
    const EVP_MD* digest = algorithm ? EVP_get_digestbyobj(algorithm->algorithm) : nullptr;
    const ASN1_OCTET_STRING* expected = imprint ? TS_MSG_IMPRINT_get_msg(imprint) : nullptr;
    unsigned char actual[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const ASN1_OCTET_STRING* value = signer->enc_digest;
    if (!digest || !expected || !value ||
        EVP_Digest(value->data, static_cast<size_t>(value->length), actual, &size, digest,
                   nullptr) != 1) {
        return false;
    }
    return static_cast<unsigned int>(expected->length) == size &&
           std::memcmp(expected->data, actual, size) == 0;
}

}  // namespace

bool HasRfc3161Stamp(const PKCS7_SIGNER_INFO* signer) {
    return TokenValue(signer) != nullptr;
}

bool OpenRfc3161Stamp(const PKCS7_SIGNER_INFO* signer, Rfc3161Stamp* stamp) {
    const ASN1_TYPE* value = TokenValue(signer);
    if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence) return false;
    const ASN1_STRING* der = value->value.sequence;
    stamp->token = ParseSignedCms(der->data, static_cast<size_t>(der->length));
    if (!stamp->token) return false;
    if (OBJ_obj2nid(CMS_get0_type(stamp->token.get())) != NID_pkcs7_signed ||
        OBJ_obj2nid(CMS_get0_eContentType(stamp->token.get())) != NID_id_smime_ct_TSTInfo) {
        return false;
    }
    ASN1_OCTET_STRING** content = CMS_get0_content(stamp->token.get());
    if (!content || !*content) return false;
    const unsigned char* infoCursor = (*content)->data;
    stamp->info.reset(d2i_TS_TST_INFO(nullptr, &infoCursor, (*content)->length));
    if (!stamp->info || infoCursor != (*content)->data + (*content)->length) return false;
    const ASN1_TIME* time = stamp->time();
    return time && ASN1_TIME_check(time) && ImprintMatches(stamp->info.get(), signer) &&
           TokenSignatureVerifies(stamp);
}

}  // namespace tgsig
