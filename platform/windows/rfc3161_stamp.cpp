// The RFC 3161 time-stamp check on Windows. The token is a signed message
// of its own: crypt32 opens it, finds its signer's certificate among those
// it carries and verifies its signature; the time-stamp information inside
// is read field by field (as a sequence, its message imprint and its time),
// since not every crypt32 decodes the whole structure.
#include "platform/windows/rfc3161_stamp.h"

#include <cstring>
#include <vector>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// Positions in the time-stamp information: version, policy, message
// imprint, serial number, time, then the optional fields.
constexpr DWORD kImprintField = 2;
constexpr DWORD kTimeField = 4;

// Everything the check obtains, released in one place.
struct Token {
    HCRYPTMSG message = nullptr;
    HCERTSTORE store = nullptr;
    PCCERT_CONTEXT certificate = nullptr;
    std::vector<BYTE> content;  // the time-stamp information (DER)

    Token() = default;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() {
        if (certificate) CertFreeCertificateContext(certificate);
        if (store) CertCloseStore(store, 0);
        if (message) CryptMsgClose(message);
    }
};

// A decoded structure in memory that crypt32 allocated.
template <class T>
struct Decoded {
    T* value = nullptr;
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() {
        if (value) LocalFree(value);
    }
};

template <class T>
bool Decode(LPCSTR structure, const BYTE* bytes, DWORD size, Decoded<T>* decoded) {
    DWORD decodedSize = 0;
    return CryptDecodeObjectEx(kEncoding, structure, bytes, size, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                               &decoded->value, &decodedSize) != 0;
}

bool Param(HCRYPTMSG message, DWORD type, std::vector<BYTE>* value) {
    DWORD size = 0;
    if (!CryptMsgGetParam(message, type, 0, nullptr, &size)) return false;
    value->assign(size, 0);
    return CryptMsgGetParam(message, type, 0, value->data(), &size) != 0;
}

// The token's message, its signer's certificate, its verified signature and
// its content.
bool OpenToken(const CRYPT_ATTR_BLOB& blob, Token* token) {
    token->message = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    if (!token->message || !CryptMsgUpdate(token->message, blob.pbData, blob.cbData, TRUE)) {
        return false;
    }
    std::vector<BYTE> type, signer;
    if (!Param(token->message, CMSG_INNER_CONTENT_TYPE_PARAM, &type) ||
        std::strcmp(reinterpret_cast<const char*>(type.data()), szOID_TIMESTAMP_TOKEN) != 0 ||
        !Param(token->message, CMSG_SIGNER_CERT_INFO_PARAM, &signer)) {
        return false;
    }
    token->store = CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, token->message);
    token->certificate =
        token->store ? CertGetSubjectCertificateFromStore(
                           token->store, kEncoding, reinterpret_cast<PCERT_INFO>(signer.data()))
                     : nullptr;
    return token->certificate &&
           CryptMsgControl(token->message, 0, CMSG_CTRL_VERIFY_SIGNATURE,
                           token->certificate->pCertInfo) &&
           Param(token->message, CMSG_CONTENT_PARAM, &token->content);
}

// The fields of the time-stamp information. crypt32 gives a content that is
// not plain data still wrapped in its OCTET STRING.
bool ReadFields(const Token& token, Decoded<CRYPT_SEQUENCE_OF_ANY>* fields) {
    Decoded<CRYPT_DATA_BLOB> unwrapped;
    const BYTE* bytes = token.content.data();
    DWORD size = static_cast<DWORD>(token.content.size());
    if (Decode(X509_OCTET_STRING, bytes, size, &unwrapped)) {
        bytes = unwrapped.value->pbData;
        size = unwrapped.value->cbData;
    }
    return Decode(X509_SEQUENCE_OF_ANY, bytes, size, fields) && fields->value->cValue > kTimeField;
}

// The message imprint is the digest of `signatureValue`, by the imprint's
// own algorithm.
bool ImprintMatches(const CRYPT_DER_BLOB& field, const CRYPT_DATA_BLOB& signatureValue) {
    Decoded<CRYPT_SEQUENCE_OF_ANY> imprint, algorithm;
    Decoded<LPSTR> oid;
    Decoded<CRYPT_DATA_BLOB> digest;
    if (!Decode(X509_SEQUENCE_OF_ANY, field.pbData, field.cbData, &imprint) ||
        imprint.value->cValue != 2 ||
        !Decode(X509_SEQUENCE_OF_ANY, imprint.value->rgValue[0].pbData,
                imprint.value->rgValue[0].cbData, &algorithm) ||
        algorithm.value->cValue < 1 ||
        !Decode(X509_OBJECT_IDENTIFIER, algorithm.value->rgValue[0].pbData,
                algorithm.value->rgValue[0].cbData, &oid) ||
        !Decode(X509_OCTET_STRING, imprint.value->rgValue[1].pbData,
                imprint.value->rgValue[1].cbData, &digest)) {
        return false;
    }
    PCCRYPT_OID_INFO hash =
        CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, *oid.value, CRYPT_HASH_ALG_OID_GROUP_ID);
    BYTE actual[64];
    DWORD actualSize = sizeof actual;
    return hash &&
           CryptHashCertificate(0, hash->Algid, 0, signatureValue.pbData, signatureValue.cbData,
                                actual, &actualSize) &&
           actualSize == digest.value->cbData &&
           std::memcmp(actual, digest.value->pbData, actualSize) == 0;
}

}  // namespace

bool Rfc3161StampHolds(const CRYPT_ATTR_BLOB& blob, const CRYPT_DATA_BLOB& signatureValue,
                       PCCERT_CONTEXT signerCertificate) {
    Token token;
    Decoded<CRYPT_SEQUENCE_OF_ANY> fields;
    if (!OpenToken(blob, &token) || !ReadFields(token, &fields) ||
        !ImprintMatches(fields.value->rgValue[kImprintField], signatureValue)) {
        return false;
    }
    FILETIME stampedAt{};
    DWORD size = sizeof stampedAt;
    const CRYPT_DER_BLOB& time = fields.value->rgValue[kTimeField];
    if (!CryptDecodeObject(kEncoding, X509_CHOICE_OF_TIME, time.pbData, time.cbData, 0, &stampedAt,
                           &size)) {
        return false;
    }
    return CertVerifyTimeValidity(&stampedAt, token.certificate->pCertInfo) == 0 &&
           CertVerifyTimeValidity(&stampedAt, signerCertificate->pCertInfo) == 0;
}
