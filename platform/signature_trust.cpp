// The trust step of the signature check: intact digest, sound counter-
// signature, and chains to a trusted root at the right time.
#include "platform/signature_trust.h"

#include "platform/signature_rfc3161.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tgsig {

namespace {

// True when `signer`'s signature covers `data`: the digest of the data equals
// the signer's message-digest attribute, and its signature over the
// authenticated attributes verifies with `cert`'s key.
bool SignatureCovers(const EmbeddedSignature& signature, PKCS7_SIGNER_INFO* signer, X509* cert,
                     const unsigned char* data, size_t size) {
    const EVP_MD* digest = EVP_get_digestbyobj(signer->digest_alg->algorithm);
    if (!digest || size > INT_MAX) return false;
    UniqueBio chain(BIO_new(BIO_f_md()));
    if (!chain || BIO_set_md(chain.get(), digest) != 1) return false;
    static const unsigned char kNothing = 0;  // OpenSSL refuses a null buffer
    BIO* source = BIO_new_mem_buf(data ? data : &kNothing, static_cast<int>(size));
    if (!source) return false;
    BIO_push(chain.get(), source);
    unsigned char scratch[16 * 1024];
    while (BIO_read(chain.get(), scratch, sizeof scratch) > 0) {
    }
    return PKCS7_signatureVerify(chain.get(), signature.message.get(), signer, cert) == 1;
}

// A certificate without the extended key usage extension serves every
// purpose, as Windows treats it; one with it must name `usage` or any use.
bool AllowsUsage(X509* cert, uint32_t usage) {
    if (!(X509_get_extension_flags(cert) & EXFLAG_XKUSAGE)) return true;
    return (X509_get_extended_key_usage(cert) & (usage | XKU_ANYEKU)) != 0;
}

bool ChainsToTrustedRoot(const EmbeddedSignature& signature, X509* cert,
                         const SignatureTrust& trust, const ASN1_TIME* when, uint32_t usage) {
    return CertificateTrustedAt(cert, signature.certificates(), trust, when, usage);
}

// The signing time of a sound counter-signature of `signer`: its
// certificate is carried in the signature and chains to a trusted root at
// that time, and it signs the digest of the signer's signature value.
// Null otherwise.
const ASN1_TIME* TrustedSigningTime(const EmbeddedSignature& signature,
                                    const PKCS7_SIGNER_INFO* signer,
                                    PKCS7_SIGNER_INFO* counterSigner, const SignatureTrust& trust) {
    X509* stampCert = FindSignerCertificate(signature, counterSigner);
    const ASN1_TIME* signedAt = SigningTime(counterSigner);
    if (!stampCert || !signedAt) return nullptr;
    const ASN1_OCTET_STRING* signatureValue = signer->enc_digest;
    if (!SignatureCovers(signature, counterSigner, stampCert, signatureValue->data,
                         static_cast<size_t>(signatureValue->length))) {
        return nullptr;
    }
    return ChainsToTrustedRoot(signature, stampCert, trust, signedAt, XKU_TIMESTAMP) ? signedAt
                                                                                     : nullptr;
}

// The time of a sound RFC 3161 token on `signer`: the token verifies, and
// its certificate is carried in it and chains to a trusted root at that
// time. Null otherwise.
const ASN1_TIME* TrustedStampTime(const PKCS7_SIGNER_INFO* signer, const SignatureTrust& trust,
                                  Rfc3161Stamp* stamp) {
    if (!OpenRfc3161Stamp(signer, stamp)) return nullptr;
    return CertificateTrustedAt(stamp->cert, stamp->carried.get(), trust, stamp->time(),
                                XKU_TIMESTAMP)
               ? stamp->time()
               : nullptr;
}

}  // namespace

namespace {

// A chain that the roots were found to vouch for: its certificates, from
// the one checked up to the root.
using Chain = std::vector<UniqueCert>;

// The chain from `cert` to a trusted root through `carried`, whatever the
// time (the caller checks it); empty when there is none.
Chain BuildTrustedChain(X509* cert, STACK_OF(X509) * carried, const SignatureTrust& trust) {
    UniqueStoreCtx context(X509_STORE_CTX_new());
    if (!context || !X509_STORE_CTX_init(context.get(), trust.roots(), cert, carried)) return {};
    // Validity is checked by the caller with both ends included, as Windows
    // checks it; OpenSSL's own check takes a certificate's last second as
    // expired.
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_NO_CHECK_TIME);
    if (X509_verify_cert(context.get()) != 1) return {};
    STACK_OF(X509)* found = X509_STORE_CTX_get0_chain(context.get());
    Chain chain;
    for (int i = 0; i < sk_X509_num(found); ++i) {
        X509* link = sk_X509_value(found, i);
        if (X509_up_ref(link) != 1) return {};
        chain.emplace_back(link);
    }
    return chain;
}

void AppendDer(X509* cert, std::string* key) {
    unsigned char* der = nullptr;
    const int size = i2d_X509(cert, &der);
    if (size <= 0) return;
    key->append(std::to_string(size)).append(":");
    key->append(reinterpret_cast<const char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
}

// What a chain is remembered by: the usage, the certificate and every
// carried one, each by its exact DER.
std::string ChainKey(X509* cert, STACK_OF(X509) * carried, uint32_t usage) {
    std::string key = std::to_string(usage) + ":";
    AppendDer(cert, &key);
    for (int i = 0; i < sk_X509_num(carried); ++i) AppendDer(sk_X509_value(carried, i), &key);
    return key;
}

}  // namespace

// The chains that one trust found trusted. Building one verifies the
// signature of every certificate in it; a setup program checks several
// files of one publisher, whose chains are the same.
class VerifiedChains {
  public:
    std::shared_ptr<const Chain> find(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = chains_.find(key);
        return found == chains_.end() ? nullptr : found->second;
    }
    void add(const std::string& key, std::shared_ptr<const Chain> chain) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (chains_.size() >= kMaxChains) chains_.clear();
        chains_.emplace(key, std::move(chain));
    }

  private:
    // Bounded: a process that checks files of many publishers starts over.
    static constexpr size_t kMaxChains = 32;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Chain>> chains_;  // guarded by mutex_
};

bool CertificateTrustedAt(X509* cert, STACK_OF(X509) * carried, const SignatureTrust& trust,
                          const ASN1_TIME* when, uint32_t usage) {
    if (!AllowsUsage(cert, usage)) return false;
    const std::string key = ChainKey(cert, carried, usage);
    std::shared_ptr<const Chain> chain = trust.verifiedChains().find(key);
    if (!chain) {
        Chain built = BuildTrustedChain(cert, carried, trust);
        if (built.empty()) return false;
        chain = std::make_shared<const Chain>(std::move(built));
        trust.verifiedChains().add(key, chain);
    }
    for (const UniqueCert& link : *chain) {
        if (!TimeWithinValidity(when, link.get())) return false;
    }
    return true;
}

SignatureTrust::SignatureTrust(SignatureTrust&&) noexcept = default;
SignatureTrust::~SignatureTrust() = default;

SignatureTrust::SignatureTrust(const void* rootsPem, size_t size, std::string publisher)
    : roots_(X509_STORE_new()),
      publisher_(std::move(publisher)),
      verified_(std::make_unique<VerifiedChains>()) {
    UniqueBio pem(BIO_new_mem_buf(rootsPem, size > INT_MAX ? 0 : static_cast<int>(size)));
    if (!roots_ || !pem) return;
    // Reading stops with an error at the end of the text; that is no failure.
    ERR_set_mark();
    while (UniqueCert root{PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr)}) {
        if (X509_STORE_add_cert(roots_.get(), root.get()) == 1) ++rootCount_;
    }
    ERR_pop_to_mark();
}

bool SignatureIsTrusted(const EmbeddedSignature& signature, const SignatureTrust& trust) {
    PKCS7_SIGNER_INFO* signer = FirstSigner(signature);
    X509* signerCert = signer ? FindSignerCertificate(signature, signer) : nullptr;
    if (!signerCert || !SignatureCovers(signature, signer, signerCert, signature.parts.content,
                                        signature.parts.contentSize)) {
        return false;
    }
    // Without a counter-signature the signer's chain must be valid today.
    UniqueTime now(X509_gmtime_adj(nullptr, 0));
    const ASN1_TIME* checkedAt = now.get();
    UniqueSignerInfo counterSigner;
    Rfc3161Stamp stamp;
    if (HasCounterSignature(signer)) {
        counterSigner = DecodeCounterSigner(signer);
        if (!counterSigner) return false;
        checkedAt = TrustedSigningTime(signature, signer, counterSigner.get(), trust);
    } else if (HasRfc3161Stamp(signer)) {
        checkedAt = TrustedStampTime(signer, trust, &stamp);
    }
    return checkedAt && ChainsToTrustedRoot(signature, signerCert, trust, checkedAt, XKU_CODE_SIGN);
}

}  // namespace tgsig
