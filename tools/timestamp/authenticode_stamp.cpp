// The Authenticode time-stamp answer: decoding the request, signing the
// signature value, encoding the SignedData.
#include "authenticode_stamp.h"
#include "openssl_error.h"

#include <openssl/err.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace tgstamp {

namespace {

// The request's type: an Authenticode time-stamp request.
constexpr char kStampRequestType[] = "1.3.6.1.4.1.311.3.2.1";

// Frees the elements along with the stack, in the one-argument form that the deleter template
// takes.
void FreeSequence(ASN1_SEQUENCE_ANY* sequence) {
    sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);
}
using UniqueSequence =
    std::unique_ptr<ASN1_SEQUENCE_ANY, tgsig::OpenSslDeleter<ASN1_SEQUENCE_ANY, FreeSequence>>;

bool Fail(std::string* error, const std::string& what) {
    return tgsig::FailWithOpenSslReason(error, what);
}

// Reads the text through OpenSSL's base64 filter. Text that yields no bytes counts as a failure.
// An error midway ends the loop just as the end of the input does; SignatureValueOf then requires
// the bytes to be exactly one DER sequence.
bool DecodeBase64(const std::string& text, std::vector<unsigned char>* bytes) {
    if (text.size() > INT_MAX) return false;
    tgsig::UniqueBio source(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    BIO* decoder = BIO_new(BIO_f_base64());
    if (!source || !decoder) {
        // Until it is pushed onto the chain the decoder has no owner, so it is freed by hand; a
        // null one is accepted.
        BIO_free(decoder);
        return false;
    }
    // A one-line body has no line feed; the decoder must be told.
    if (text.find('\n') == std::string::npos) BIO_set_flags(decoder, BIO_FLAGS_BASE64_NO_NL);
    // From here on `chain` stands for both BIOs, which is why `source` gives up its pointer.
    tgsig::UniqueBio chain(BIO_push(decoder, source.release()));
    // The text's own length is more than enough room, since four characters decode to at most
    // three bytes.
    bytes->assign(text.size(), 0);
    int total = 0;
    for (int got; (got = BIO_read(chain.get(), bytes->data() + total,
                                  static_cast<int>(bytes->size()) - total)) > 0;) {
        total += got;
    }
    bytes->resize(static_cast<size_t>(total));
    return total > 0;
}

std::string EncodeBase64(const unsigned char* bytes, size_t size) {
    // Four characters for every three bytes begun, plus the terminating null that EVP_EncodeBlock
    // writes. For 10 bytes that is 4 * 4 + 1 = 17; the call returns 16, and the resize drops the
    // null.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                        static_cast<int>(size));
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return text;
}

// The signature value that the request asks to be counter-signed.
bool SignatureValueOf(const std::vector<unsigned char>& request, std::string* value,
                      std::string* error) {
    // Decoding moves the cursor past what it has read, so comparing it with the end of the request
    // rejects trailing bytes.
    const unsigned char* cursor = request.data();
    UniqueSequence outer(
        d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, static_cast<long>(request.size())));
    if (!outer || cursor != request.data() + request.size() || sk_ASN1_TYPE_num(outer.get()) != 2)
        return Fail(error, "not a time-stamp request");
    const ASN1_TYPE* type = sk_ASN1_TYPE_value(outer.get(), 0);
    const ASN1_TYPE* blob = sk_ASN1_TYPE_value(outer.get(), 1);
    // The last argument of OBJ_obj2txt asks for the dotted number even where OpenSSL knows a name.
    // An identifier too long for the buffer is cut short and cannot equal the expected text.
    char typeText[64] = "";
    if (type->type != V_ASN1_OBJECT ||
        OBJ_obj2txt(typeText, sizeof typeText, type->value.object, 1) <= 0 ||
        std::strcmp(typeText, kStampRequestType) != 0 || blob->type != V_ASN1_SEQUENCE) {
        return Fail(error, "not an Authenticode time-stamp request");
    }
    // The blob is shaped like a ContentInfo of type data.
    const unsigned char* blobCursor = blob->value.sequence->data;
    tgsig::UniquePkcs7 content(
        d2i_PKCS7(nullptr, &blobCursor, static_cast<long>(blob->value.sequence->length)));
    // The type is checked before `d.data` is read because `d` is a union. The length is tested for
    // being positive before the cast, which would turn a negative one into a huge size. A 256-byte
    // RSA signature passes, while 4097 bytes are refused.
    if (!content || OBJ_obj2nid(content->type) != NID_pkcs7_data || !content->d.data ||
        content->d.data->length <= 0 ||
        static_cast<size_t>(content->d.data->length) > kMaxSignatureValue) {
        return Fail(error, "the request carries no usable signature value");
    }
    // Copied, because `content` and its buffers are freed on return.
    value->assign(reinterpret_cast<const char*>(content->d.data->data),
                  static_cast<size_t>(content->d.data->length));
    return true;
}

// The signing time as an authenticated attribute, in the ASN.1 time's own
// type (years from 2050 on are GeneralizedTime, not UTCTime).
bool AddSigningTime(PKCS7_SIGNER_INFO* signer, const std::string& when, std::string* error) {
    tgsig::UniqueTime time(ASN1_TIME_new());
    const bool set =
        time && (when.empty() ? X509_gmtime_adj(time.get(), 0) != nullptr
                              : ASN1_TIME_set_string_X509(time.get(), when.c_str()) == 1);
    if (!set) return Fail(error, "bad signing time '" + when + "'");
    const int type = time->type;
    if (PKCS7_add_signed_attribute(signer, NID_pkcs9_signingTime, type, time.get()) != 1)
        return Fail(error, "cannot add the signing time");
    time.release();  // owned by the attribute now
    return true;
}

// The SignedData over the signature value, with the value carried inside.
tgsig::UniquePkcs7 SignValue(const std::string& value, const StampIdentity& identity,
                             std::string* error) {
    // Without PKCS7_DETACHED the value stays inside the result, and without PKCS7_NOCERTS the
    // signer's certificate is added along with the signer.
    const int flags = PKCS7_BINARY | PKCS7_NOSMIMECAP | PKCS7_PARTIAL;
    tgsig::UniquePkcs7 signedData(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
    // The signer belongs to `signedData` and must not be freed separately.
    PKCS7_SIGNER_INFO* signer = signedData
                                    ? PKCS7_sign_add_signer(signedData.get(), identity.cert,
                                                            identity.key, EVP_sha256(), flags)
                                    : nullptr;
    if (!signer) {
        Fail(error, "cannot add the time-stamp signer");
        return nullptr;
    }
    // This has to come before PKCS7_final, which signs the attributes and would put in the current
    // time if it found no signing time.
    if (!AddSigningTime(signer, identity.signingTime, error)) return nullptr;
    // The cast cannot overflow: SignatureValueOf lets through at most kMaxSignatureValue bytes.
    tgsig::UniqueBio data(BIO_new_mem_buf(value.data(), static_cast<int>(value.size())));
    if (!data || PKCS7_final(signedData.get(), data.get(), flags) != 1) {
        Fail(error, "cannot sign the signature value");
        return nullptr;
    }
    return signedData;
}

}  // namespace

// Each step works only on the result of the one before: base64 to DER, DER to signature value,
// value to SignedData, and back to base64. `answer` is not touched until the SignedData has been
// encoded.
bool AnswerStampRequest(const std::string& request, const StampIdentity& identity,
                        std::string* answer, std::string* error) {
    std::vector<unsigned char> der;
    if (!DecodeBase64(request, &der)) return Fail(error, "the request is not base64");
    std::string value;
    if (!SignatureValueOf(der, &value, error)) return false;
    tgsig::UniquePkcs7 signedData = SignValue(value, identity, error);
    if (!signedData) return false;
    // Starting from null makes OpenSSL allocate the buffer, which is released once its base64 text
    // has been made.
    unsigned char* encoded = nullptr;
    const int size = i2d_PKCS7(signedData.get(), &encoded);
    if (size <= 0) return Fail(error, "cannot encode the answer");
    *answer = EncodeBase64(encoded, static_cast<size_t>(size));
    OPENSSL_free(encoded);
    return !answer->empty();
}

}  // namespace tgstamp
