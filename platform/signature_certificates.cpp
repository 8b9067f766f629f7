// Opening a SignedData (a signature, or the RFC 3161 token in it) with its
// certificates parsed once per process. The message is split with
// OpenSSL's own DER header reader: the certificates field comes out, the
// rest (version, digest algorithms, content, signers) is parsed as it
// stands, and the certificates are put back, parsed objects shared between
// the messages that carry the same bytes.
#include "platform/signature_certificates.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tgsig {

namespace {

// A signature carries a handful of certificates; a process that checks
// files of many publishers starts over rather than growing without bound.
constexpr size_t kMaxParsed = 64;

std::mutex parsedMutex;
std::map<std::string, UniqueCert> parsed;  // by DER; guarded by parsedMutex

// One element of the encoding: where it starts, its contents, its end.
struct Element {
    const unsigned char* start = nullptr;
    const unsigned char* contents = nullptr;
    const unsigned char* end = nullptr;
    int tag = 0;
    int tagClass = 0;
    bool constructed = false;
};

// The element at `at`, which must end by `limit`, in definite length.
bool ReadElement(const unsigned char* at, const unsigned char* limit, Element* element) {
    if (at >= limit) return false;
    const unsigned char* cursor = at;
    long length = 0;
    const int flags = ASN1_get_object(&cursor, &length, &element->tag, &element->tagClass,
                                      static_cast<long>(limit - at));
    if (flags & 0x80 || flags & 0x01) return false;  // an error, or indefinite length
    element->start = at;
    element->contents = cursor;
    element->end = cursor + length;
    element->constructed = (flags & V_ASN1_CONSTRUCTED) != 0;
    return element->end <= limit;
}

bool IsSequence(const Element& element) {
    return element.tagClass == V_ASN1_UNIVERSAL && element.tag == V_ASN1_SEQUENCE &&
           element.constructed;
}

bool IsContextTag(const Element& element, int tag) {
    return element.tagClass == V_ASN1_CONTEXT_SPECIFIC && element.tag == tag && element.constructed;
}

// The message without its certificates field, and each certificate's
// encoding. False when there are none or the message is not laid out as
// ContentInfo { type, [0] SignedData { version, digest algorithms,
// content, [0] certificates, ... } } in definite lengths that fill it.
struct SplitMessage {
    std::vector<unsigned char> withoutCertificates;
    std::vector<Element> certificates;
};

bool SplitOffCertificates(const unsigned char* der, size_t size, SplitMessage* split) {
    const unsigned char* limit = der + size;
    Element info, type, wrapper, signedData, version, algorithms, content, field;
    if (!ReadElement(der, limit, &info) || !IsSequence(info) || info.end != limit ||
        !ReadElement(info.contents, info.end, &type) ||
        !ReadElement(type.end, info.end, &wrapper) || !IsContextTag(wrapper, 0) ||
        wrapper.end != info.end || !ReadElement(wrapper.contents, wrapper.end, &signedData) ||
        !IsSequence(signedData) || signedData.end != wrapper.end ||
        !ReadElement(signedData.contents, signedData.end, &version) ||
        !ReadElement(version.end, signedData.end, &algorithms) ||
        !ReadElement(algorithms.end, signedData.end, &content) ||
        !ReadElement(content.end, signedData.end, &field) || !IsContextTag(field, 0)) {
        return false;
    }
    for (const unsigned char* at = field.contents; at != field.end;) {
        Element certificate;
        if (!ReadElement(at, field.end, &certificate) || !IsSequence(certificate)) return false;
        split->certificates.push_back(certificate);
        at = certificate.end;
    }
    // The same message with the field left out: the three enclosing
    // headers are written anew for their shorter contents.
    const size_t before = static_cast<size_t>(field.start - version.start);
    const size_t after = static_cast<size_t>(signedData.end - field.end);
    const size_t typeSize = static_cast<size_t>(type.end - type.start);
    const int signedLength = static_cast<int>(before + after);
    const int wrapperLength = ASN1_object_size(1, signedLength, V_ASN1_SEQUENCE);
    const int infoLength = static_cast<int>(typeSize) + ASN1_object_size(1, wrapperLength, 0);
    const int total = ASN1_object_size(1, infoLength, V_ASN1_SEQUENCE);
    if (signedLength < 0 || wrapperLength < 0 || total < 0) return false;
    split->withoutCertificates.resize(static_cast<size_t>(total));
    unsigned char* out = split->withoutCertificates.data();
    ASN1_put_object(&out, 1, infoLength, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL);
    out = static_cast<unsigned char*>(std::memcpy(out, type.start, typeSize)) + typeSize;
    ASN1_put_object(&out, 1, wrapperLength, 0, V_ASN1_CONTEXT_SPECIFIC);
    ASN1_put_object(&out, 1, signedLength, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL);
    out = static_cast<unsigned char*>(std::memcpy(out, version.start, before)) + before;
    std::memcpy(out, field.end, after);
    return true;
}

// The certificate of exactly these bytes, parsed before or now; a
// reference of the caller's own. Null when the bytes are not one
// certificate that fills them.
UniqueCert ParsedCertificate(const Element& element) {
    const std::string der(reinterpret_cast<const char*>(element.start),
                          static_cast<size_t>(element.end - element.start));
    std::lock_guard<std::mutex> lock(parsedMutex);
    auto found = parsed.find(der);
    if (found == parsed.end()) {
        const unsigned char* cursor = element.start;
        UniqueCert cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
        if (!cert || cursor != element.end) return nullptr;
        if (parsed.size() >= kMaxParsed) parsed.clear();
        found = parsed.emplace(der, std::move(cert)).first;
    }
    X509_up_ref(found->second.get());
    return UniqueCert(found->second.get());
}

// The certificates of `split`, each a reference of the caller's own; false
// when one does not parse.
bool ParseCertificates(const SplitMessage& split, std::vector<UniqueCert>* certs) {
    for (const Element& element : split.certificates) {
        certs->push_back(ParsedCertificate(element));
        if (!certs->back()) return false;
    }
    return true;
}

// Parses the message without its certificates and puts them back with
// `add`; when any of that fails, parses the message whole, as before.
template <class Parse, class Add>
auto ParseWithKnownCertificates(const unsigned char* der, size_t size, Parse parse, Add add) {
    SplitMessage split;
    std::vector<UniqueCert> certs;
    if (SplitOffCertificates(der, size, &split) && ParseCertificates(split, &certs)) {
        auto message = parse(split.withoutCertificates.data(), split.withoutCertificates.size());
        if (message && add(message.get(), &certs)) return message;
    }
    return parse(der, size);
}

UniquePkcs7 ParsePkcs7(const unsigned char* der, size_t size) {
    const unsigned char* cursor = der;
    UniquePkcs7 message(d2i_PKCS7(nullptr, &cursor, static_cast<long>(size)));
    return message && cursor == der + size ? std::move(message) : nullptr;
}

bool AddToPkcs7(PKCS7* message, std::vector<UniqueCert>* certs) {
    if (!PKCS7_type_is_signed(message) || !message->d.sign) return false;
    // An empty certificates field still gives the message a list, as a
    // whole parse does.
    if (!message->d.sign->cert && !(message->d.sign->cert = sk_X509_new_null())) return false;
    for (UniqueCert& cert : *certs) {
        if (!sk_X509_push(message->d.sign->cert, cert.get())) return false;
        cert.release();  // the list holds the reference now
    }
    return true;
}

UniqueCms ParseCms(const unsigned char* der, size_t size) {
    const unsigned char* cursor = der;
    UniqueCms message(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(size)));
    return message && cursor == der + size ? std::move(message) : nullptr;
}

bool AddToCms(CMS_ContentInfo* message, std::vector<UniqueCert>* certs) {
    if (OBJ_obj2nid(CMS_get0_type(message)) != NID_pkcs7_signed) return false;
    for (UniqueCert& cert : *certs) {
        // Refuses a certificate that is there already; the whole parse
        // then keeps both, as before.
        if (CMS_add0_cert(message, cert.get()) != 1) return false;
        cert.release();  // the message holds the reference now
    }
    return true;
}

}  // namespace

UniquePkcs7 ParseSignedData(const unsigned char* der, size_t size) {
    return ParseWithKnownCertificates(der, size, ParsePkcs7, AddToPkcs7);
}

UniqueCms ParseSignedCms(const unsigned char* der, size_t size) {
    return ParseWithKnownCertificates(der, size, ParseCms, AddToCms);
}

}  // namespace tgsig
