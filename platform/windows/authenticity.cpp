// VerifyFileSignature on Windows: the operating system's trust check
// (WinVerifyTrust), then the signer's certificate, its publisher, and the
// time-stamp (the legacy counter-signature, or else an RFC 3161 token,
// windows/rfc3161_stamp.h) read through crypt32, step by step as
// the install sequence's authenticity stage needs them. Every failure gives
// kFileNotAuthentic and nothing else; whatever was obtained is released.
#include "platform/authenticity.h"  // first: the Windows headers below need windows.h

#include <wincrypt.h>
#include <wintrust.h>
// softpub.h after wintrust.h: it names WINTRUST_ACTION_GENERIC_VERIFY_V2.
#include <softpub.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "expected_publisher.h"
#include "platform/authenticity_path.h"
#include "platform/windows/rfc3161_stamp.h"

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr size_t kMaxNameLength = 255;

// Everything a check obtains, released in one place whatever the outcome.
struct Obtained {
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    PCMSG_SIGNER_INFO signer = nullptr;
    PCMSG_SIGNER_INFO counterSigner = nullptr;
    PCCERT_CONTEXT signerCertificate = nullptr;
    PCCERT_CONTEXT stampCertificate = nullptr;

    Obtained() = default;
    Obtained(const Obtained&) = delete;
    Obtained& operator=(const Obtained&) = delete;
    ~Obtained() {
        if (signer) LocalFree(signer);
        if (counterSigner) LocalFree(counterSigner);
        if (signerCertificate) CertFreeCertificateContext(signerCertificate);
        if (stampCertificate) CertFreeCertificateContext(stampCertificate);
        if (store) CertCloseStore(store, 0);
        if (message) CryptMsgClose(message);
    }
};

// Step 3: the embedded signature is intact and trusted (no window, no
// revocation check).
bool TrustedBySystem(const WCHAR* widePath) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = 0;
    data.dwProvFlags = WTD_SAFER_FLAG;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    return WinVerifyTrust(nullptr, &action, &data) == 0;
}

// Steps 4 and 5: the signature's message and store, and its first signer.
bool OpenFirstSigner(const WCHAR* widePath, Obtained* got) {
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, widePath,
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                          0, &encoding, &contentType, &formatType, &got->store, &got->message,
                          nullptr)) {
        return false;
    }
    DWORD size = 0;
    if (!CryptMsgGetParam(got->message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) return false;
    got->signer = static_cast<PCMSG_SIGNER_INFO>(LocalAlloc(LPTR, size));
    return got->signer &&
           CryptMsgGetParam(got->message, CMSG_SIGNER_INFO_PARAM, 0, got->signer, &size);
}

// Steps 6 and 10: a certificate of the signature's store by issuer and serial.
PCCERT_CONTEXT FindByIssuerAndSerial(HCERTSTORE store, const CMSG_SIGNER_INFO& who) {
    CERT_INFO wanted{};
    wanted.Issuer = who.Issuer;
    wanted.SerialNumber = who.SerialNumber;
    return CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted,
                                      nullptr);
}

// Step 7: a simple display name (issuer or subject), cut to 255 characters.
bool ReadName(PCCERT_CONTEXT certificate, DWORD flags, std::string* name) {
    const DWORD size =
        CertGetNameStringA(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
    if (size == 0) return false;
    std::string buffer(size, '\0');
    if (CertGetNameStringA(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr,
                           buffer.data(), size) == 0) {
        return false;
    }
    *name = buffer.c_str();
    if (name->size() > kMaxNameLength) name->resize(kMaxNameLength);
    return true;
}

// Step 8: the subject begins with the expected text (the publisher's, or
// the driver signer's), letter case included.
bool NamesTheSigner(PCCERT_CONTEXT certificate, ExpectedSigner signer) {
    std::string issuer, subject;
    if (!ReadName(certificate, CERT_NAME_ISSUER_FLAG, &issuer)) return false;
    if (!ReadName(certificate, 0, &subject)) return false;
    const std::string expected =
        signer == ExpectedSigner::kDriverSigner ? TG_EXPECTED_DRIVER_SIGNER : TG_EXPECTED_PUBLISHER;
    return subject.compare(0, expected.size(), expected) == 0;
}

// The first attribute with the object identifier, or null.
const CRYPT_ATTRIBUTE* FindAttribute(const CRYPT_ATTRIBUTES& attributes, const char* oid) {
    for (DWORD i = 0; i < attributes.cAttr; ++i) {
        if (std::strcmp(attributes.rgAttr[i].pszObjId, oid) == 0) return &attributes.rgAttr[i];
    }
    return nullptr;
}

// Step 9: the legacy counter-signature, decoded as a signer information.
bool DecodeCounterSigner(Obtained* got) {
    const CRYPT_ATTRIBUTE* attribute =
        FindAttribute(got->signer->UnauthAttrs, szOID_RSA_counterSign);
    if (!attribute || attribute->cValue == 0) return false;
    const CRYPT_ATTR_BLOB& value = attribute->rgValue[0];
    DWORD size = 0;
    if (!CryptDecodeObject(kEncoding, PKCS7_SIGNER_INFO, value.pbData, value.cbData, 0, nullptr,
                           &size)) {
        return false;
    }
    got->counterSigner = static_cast<PCMSG_SIGNER_INFO>(LocalAlloc(LPTR, size));
    return got->counterSigner && CryptDecodeObject(kEncoding, PKCS7_SIGNER_INFO, value.pbData,
                                                   value.cbData, 0, got->counterSigner, &size);
}

// Step 11: the signing time lies within the time-stamp certificate's
// validity, both ends included; and within the signer's, which Windows' own
// trust check demands of a time-stamped signature but Wine's does not ask.
bool SignedWhileStampValid(const Obtained& got) {
    const CRYPT_ATTRIBUTE* attribute =
        FindAttribute(got.counterSigner->AuthAttrs, szOID_RSA_signingTime);
    if (!attribute || attribute->cValue == 0) return false;
    FILETIME signingTime{};
    DWORD size = sizeof signingTime;
    if (!CryptDecodeObject(kEncoding, szOID_RSA_signingTime, attribute->rgValue[0].pbData,
                           attribute->rgValue[0].cbData, 0, &signingTime, &size)) {
        return false;
    }
    CERT_INFO validity{};
    validity.NotBefore = got.stampCertificate->pCertInfo->NotBefore;
    validity.NotAfter = got.stampCertificate->pCertInfo->NotAfter;
    return CertVerifyTimeValidity(&signingTime, &validity) == 0 &&
           CertVerifyTimeValidity(&signingTime, got.signerCertificate->pCertInfo) == 0;
}

// Steps 9 to 11 for a signature without the legacy counter-signature: its
// RFC 3161 token, judged by the same rules.
bool Rfc3161Stamped(const Obtained& got) {
    const CRYPT_ATTRIBUTE* token = FindAttribute(got.signer->UnauthAttrs, kRfc3161StampAttribute);
    return token && token->cValue > 0 &&
           Rfc3161StampHolds(token->rgValue[0], got.signer->EncryptedHash, got.signerCertificate);
}

}  // namespace

LONG VerifyFileSignature(LPCSTR path) {
    return VerifyFileSignatureBy(path, ExpectedSigner::kPublisher);
}

LONG VerifyFileSignatureBy(LPCSTR path, ExpectedSigner signer) {
    WCHAR widePath[MAX_PATH];
    if (!OpenableWithinPathLimit(path, widePath)) return kFileNotAuthentic;
    if (!TrustedBySystem(widePath)) return kFileNotAuthentic;
    Obtained got;
    if (!OpenFirstSigner(widePath, &got)) return kFileNotAuthentic;
    got.signerCertificate = FindByIssuerAndSerial(got.store, *got.signer);
    if (!got.signerCertificate || !NamesTheSigner(got.signerCertificate, signer)) {
        return kFileNotAuthentic;
    }
    if (!FindAttribute(got.signer->UnauthAttrs, szOID_RSA_counterSign)) {
        return Rfc3161Stamped(got) ? kFileAuthentic : kFileNotAuthentic;
    }
    if (!DecodeCounterSigner(&got)) return kFileNotAuthentic;
    got.stampCertificate = FindByIssuerAndSerial(got.store, *got.counterSigner);
    if (!got.stampCertificate || !SignedWhileStampValid(got)) return kFileNotAuthentic;
    return kFileAuthentic;
}
