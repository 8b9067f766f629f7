// Reading a signed file's signature with OpenSSL: the SignedData, signers,
// certificates, display names, the counter-signature and its signing time.
#include "platform/signature_reader.h"

#include "platform/signature_certificates.h"

#include <openssl/objects.h>

#include <algorithm>
#include <cstring>

namespace tgsig {

namespace {

// The order in which Windows looks for a simple display name's attribute.
constexpr int kDisplayNameAttributes[] = {NID_commonName, NID_organizationalUnitName,
                                          NID_organizationName, NID_pkcs9_emailAddress};

// Leaves `text` untouched on failure. A negative length means no buffer was handed over, so that
// path has nothing to free.
bool TextOf(const ASN1_STRING* value, std::string* text) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return false;
    // A NUL inside the value ends the name, as it ends Windows' C string.
    const void* nul = std::memchr(utf8, 0, static_cast<size_t>(length));
    // For the five bytes "ab", NUL, "cd", `length` is 5 and `kept` is 2, so the name becomes "ab".
    const size_t kept = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - utf8)
                            : static_cast<size_t>(length);
    text->assign(reinterpret_cast<const char*>(utf8), std::min(kept, kMaxDisplayName));
    OPENSSL_free(utf8);
    return true;
}

// The first rfc822 name in the certificate's subject or issuer alternative
// name extension, or null.
const ASN1_STRING* AlternativeEmail(const GENERAL_NAMES* names) {
    // A null `names`, as when the extension is absent, counts as -1 here, so the loop is skipped
    // and the result is null.
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_EMAIL) return name->d.rfc822Name;
    }
    return nullptr;
}

}  // namespace

// Callers may use `certificates()` only after this returns true, since it dereferences the message
// and its signed part unchecked. On false, `signature` may be partly filled.
bool OpenEmbeddedSignature(const unsigned char* bytes, size_t size, EmbeddedSignature* signature) {
    if (!SplitSignedFile(bytes, size, &signature->parts)) return false;
    signature->message = ParseSignedData(signature->parts.blob, signature->parts.blobSize);
    const PKCS7* message = signature->message.get();
    if (!message) return false;
    // The type is tested first because `d` is a union: `d.sign` means something only for signed
    // data.
    if (!PKCS7_type_is_signed(message) || !message->d.sign) return false;
    if (!PKCS7_get_detached(signature->message.get())) return false;
    return FirstSigner(*signature) != nullptr;
}

PKCS7_SIGNER_INFO* FirstSigner(const EmbeddedSignature& signature) {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(signature.message.get());
    // Covers both a null stack, whose count is -1, and an empty one.
    if (sk_PKCS7_SIGNER_INFO_num(signers) < 1) return nullptr;
    return sk_PKCS7_SIGNER_INFO_value(signers, 0);
}

// The result is borrowed from the message in `signature`: it must not be freed, nor used after
// that message is gone.
X509* FindSignerCertificate(const EmbeddedSignature& signature, const PKCS7_SIGNER_INFO* signer) {
    const PKCS7_ISSUER_AND_SERIAL* wanted = signer->issuer_and_serial;
    if (!wanted || !wanted->issuer || !wanted->serial) return nullptr;
    return X509_find_by_issuer_and_serial(signature.certificates(), wanted->issuer, wanted->serial);
}

bool SimpleDisplayName(const X509* cert, NameOf which, std::string* name) {
    const X509_NAME* dn =
        which == NameOf::Issuer ? X509_get_issuer_name(cert) : X509_get_subject_name(cert);
    // The order of this table decides, not the order within the name: with O first and OU second,
    // OU is taken. The first attribute present is final, so if its text fails to convert, no later
    // one is tried.
    for (int nid : kDisplayNameAttributes) {
        const int index = X509_NAME_get_index_by_NID(dn, nid, -1);
        if (index >= 0)
            return TextOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(dn, index)), name);
    }
    const int extension = which == NameOf::Issuer ? NID_issuer_alt_name : NID_subject_alt_name;
    // The decoded extension is a fresh copy that this pointer frees; `TextOf` copies the address
    // out before that.
    UniqueGeneralNames altNames(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, extension, nullptr, nullptr)));
    if (const ASN1_STRING* email = AlternativeEmail(altNames.get())) return TextOf(email, name);
    if (X509_NAME_entry_count(dn) > 0) {
        return TextOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(dn, 0)), name);
    }
    name->clear();
    return true;
}

// Tests presence only. `SignatureIsTrusted` then refuses a signature whose value does not decode,
// rather than falling back to today's time.
bool HasCounterSignature(const PKCS7_SIGNER_INFO* signer) {
    return PKCS7_get_attribute(signer, NID_pkcs9_countersignature) != nullptr;
}

UniqueSignerInfo DecodeCounterSigner(const PKCS7_SIGNER_INFO* signer) {
    const ASN1_TYPE* value = PKCS7_get_attribute(signer, NID_pkcs9_countersignature);
    if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence) return nullptr;
    const ASN1_STRING* der = value->value.sequence;
    const unsigned char* cursor = der->data;
    UniqueSignerInfo counterSigner(d2i_PKCS7_SIGNER_INFO(nullptr, &cursor, der->length));
    // Decoding moves `cursor` past what it consumed, so a 300-byte value whose structure ends at
    // byte 290 is refused.
    if (cursor != der->data + der->length) return nullptr;
    return counterSigner;
}

const ASN1_TIME* SigningTime(const PKCS7_SIGNER_INFO* counterSigner) {
    const ASN1_TYPE* value = PKCS7_get_signed_attribute(counterSigner, NID_pkcs9_signingTime);
    if (!value) return nullptr;
    if (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME) return nullptr;
    // Both time types share one string structure and one union slot, so `utctime` reads either.
    const ASN1_TIME* time = value->value.utctime;
    return time && ASN1_TIME_check(time) ? time : nullptr;
}

bool TimeWithinValidity(const ASN1_TIME* time, const X509* cert) {
    // ASN1_TIME_compare gives -2 when either time cannot be read.
    const int sinceStart = ASN1_TIME_compare(time, X509_get0_notBefore(cert));
    const int untilEnd = ASN1_TIME_compare(time, X509_get0_notAfter(cert));
    // The results are listed exactly because a plain `untilEnd <= 0` would accept -2. With an end
    // of 12:00:00, that second gives 0 and passes; 12:00:01 gives 1 and fails.
    return (sinceStart == 0 || sinceStart == 1) && (untilEnd == 0 || untilEnd == -1);
}

}  // namespace tgsig
