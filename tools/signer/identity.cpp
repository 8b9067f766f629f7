// Keys and certificates for signing identities.
#include "identity.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

namespace tgsign {

namespace {

// Builds X.509 certificates with OpenSSL and joins them into a root with two leaves.
// IssueCertificate fills a new certificate with serial, dates, subject and key, then adds the
// issuer's name and the extensions, and signs last because the signature covers everything set
// before it. MakeIdentity issues the root first, since both leaves are signed with its key and
// take their issuer name from its subject. A failed step comes back as false or null, and the
// half-built certificate is freed with its owner.
constexpr long kSecondsPerDay = 24 * 60 * 60;

// A `fixed` of 0 selects a random serial. Drawing 63 bits keeps the number below 2^63, so it is
// never negative and its DER value fits in 8 bytes. The certificate takes a copy, so both
// temporaries are freed on success and failure alike; the free functions accept null.
bool SetSerial(X509* cert, unsigned long fixed) {
    BIGNUM* value = BN_new();
    bool done = value && (fixed ? BN_set_word(value, fixed) == 1
                                : BN_rand(value, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1);
    ASN1_INTEGER* serial = done ? BN_to_ASN1_INTEGER(value, nullptr) : nullptr;
    done = serial && X509_set_serialNumber(cert, serial) == 1;
    ASN1_INTEGER_free(serial);
    BN_free(value);
    return done;
}

// Sets one end of the validity period: the given text, or now plus `offset`
// seconds when there is none.
bool SetTime(ASN1_TIME* time, const std::string& text, long offset) {
    if (!text.empty()) return ASN1_TIME_set_string_X509(time, text.c_str()) == 1;
    return X509_gmtime_adj(time, offset) != nullptr;
}

// Both default ends are counted from now, not from each other. With 7300 `validDays` the end lies
// 7300 * 86,400 = 630,720,000 seconds ahead and the start 86,400 seconds back, which leaves room
// for a verifier whose clock runs behind.
bool SetValidity(X509* cert, const CertRequest& request) {
    return SetTime(X509_getm_notBefore(cert), request.notBefore, -kSecondsPerDay) &&
           SetTime(X509_getm_notAfter(cert), request.notAfter, request.validDays * kSecondsPerDay);
}

bool SetSubject(X509* cert, const CertRequest& request) {
    // The name belongs to the certificate: entries added through this pointer change the subject
    // in place, and it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert);
    auto add = [name](int nid, const std::string& text) {
        return text.empty() ||
               X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char*>(text.data()),
                                          static_cast<int>(text.size()), -1, 0) == 1;
    };
    return add(NID_organizationName, request.organization) &&
           add(NID_commonName, request.commonName);
}

bool AddExtension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    const bool added = extension && X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool AddRoleExtensions(X509* cert, X509* issuer, CertRole role) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    // The order matters: the authority identifier is taken from the issuer's subject key
    // identifier, and in a self-signed certificate the issuer is `cert` itself, so adding the
    // subject's first lets the lookup find it. "hash" needs the public key to be set already.
    bool done = AddExtension(cert, &context, NID_subject_key_identifier, "hash") &&
                AddExtension(cert, &context, NID_authority_key_identifier, "keyid:always");
    switch (role) {
        case CertRole::RootAuthority:
            return done &&
                   AddExtension(cert, &context, NID_basic_constraints, "critical,CA:TRUE") &&
                   AddExtension(cert, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
        case CertRole::CodeSigning:
            return done && AddExtension(cert, &context, NID_basic_constraints, "CA:FALSE") &&
                   AddExtension(cert, &context, NID_key_usage, "critical,digitalSignature") &&
                   AddExtension(cert, &context, NID_ext_key_usage, "codeSigning");
        // OpenSSL's time-stamp responder accepts a signer certificate only if this extended usage
        // is critical and the sole one.
        case CertRole::TimeStamping:
            return done && AddExtension(cert, &context, NID_basic_constraints, "CA:FALSE") &&
                   AddExtension(cert, &context, NID_key_usage, "critical,digitalSignature") &&
                   AddExtension(cert, &context, NID_ext_key_usage, "critical,timeStamping");
    }
    return false;
}

CertRequest RequestFor(CertRole role, const std::string& commonName,
                       const std::string& organization) {
    CertRequest request;
    request.role = role;
    request.commonName = commonName;
    request.organization = organization;
    return request;
}

}  // namespace

UniqueKey GenerateKey(unsigned int bits) {
    return UniqueKey(EVP_RSA_gen(bits));
}

UniqueCert IssueCertificate(const CertRequest& request, EVP_PKEY* subjectKey, X509* issuerCert,
                            EVP_PKEY* issuerKey) {
    UniqueCert cert(X509_new());
    // Versions are encoded from 0, so 2 means version 3, the one that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetSerial(cert.get(), request.serial) ||
        !SetValidity(cert.get(), request) || !SetSubject(cert.get(), request) ||
        X509_set_pubkey(cert.get(), subjectKey) != 1) {
        return nullptr;
    }
    X509* issuer = issuerCert ? issuerCert : cert.get();
    // X509_sign returns the signature's length, so zero or less is a failure.
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)) != 1 ||
        !AddRoleExtensions(cert.get(), issuer, request.role) ||
        X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) {
        return nullptr;
    }
    return cert;
}

bool MakeIdentity(const std::string& publisher, Identity* identity,
                  const std::string& signerNotBefore) {
    identity->rootKey = GenerateKey();
    identity->signerKey = GenerateKey();
    identity->stampKey = GenerateKey();
    if (!identity->rootKey || !identity->signerKey || !identity->stampKey) return false;

    const CertRequest root =
        RequestFor(CertRole::RootAuthority, publisher + " Development Root", publisher);
    CertRequest signer = RequestFor(CertRole::CodeSigning, publisher, publisher);
    signer.notBefore = signerNotBefore;
    const CertRequest stamp =
        RequestFor(CertRole::TimeStamping, publisher + " Development Time Stamp", publisher);
    identity->root =
        IssueCertificate(root, identity->rootKey.get(), nullptr, identity->rootKey.get());
    if (!identity->root) return false;
    // Both leaves are tried before either is checked; on a false return `identity` may be partly
    // filled.
    identity->signer = IssueCertificate(signer, identity->signerKey.get(), identity->root.get(),
                                        identity->rootKey.get());
    identity->stamp = IssueCertificate(stamp, identity->stampKey.get(), identity->root.get(),
                                       identity->rootKey.get());
    return identity->signer && identity->stamp;
}

}  // namespace tgsign
