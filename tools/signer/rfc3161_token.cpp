// RFC 3161 time-stamps with OpenSSL's TS_* calls: the responder's context,
// its reply to a query, and the token attached to a signer.
#include "rfc3161_token.h"

#include <openssl/rand.h>
#include <openssl/ts.h>

#include <climits>
#include <ctime>

#include "der.h"
#include "openssl_error.h"
#include "sign.h"

namespace tgsign {

namespace {

// Where Authenticode signing tools put an RFC 3161 token: an unauthenticated
// attribute of the signer that it time-stamps.
constexpr char kTokenAttribute[] = "1.3.6.1.4.1.311.3.3.1";
// The responder's policy: anyPolicy, since the build's responder promises
// nothing beyond the time that it reads from its clock.
constexpr char kPolicy[] = "2.5.29.32.0";

// Binds an OpenSSL type to its free function at compile time, so the early returns below need no
// cleanup code.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, tgsig::OpenSslDeleter<T, Free>>;
using UniqueResponder = Owned<TS_RESP_CTX, TS_RESP_CTX_free>;
using UniqueReply = Owned<TS_RESP, TS_RESP_free>;
using UniqueQuery = Owned<TS_REQ, TS_REQ_free>;
using UniqueImprint = Owned<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free>;
using UniqueAlgorithm = Owned<X509_ALGOR, X509_ALGOR_free>;
using UniqueObject = Owned<ASN1_OBJECT, ASN1_OBJECT_free>;
using UniqueAttribute = Owned<X509_ATTRIBUTE, X509_ATTRIBUTE_free>;

// The result is false in every case, so bool functions can return the call itself; MakeResponder
// calls it for the message and then returns null.
bool Fail(std::string* error, const std::string& what) {
    return tgsig::FailWithOpenSslReason(error, what);
}

// The responder's clock when a signing time is given.
int FixedClock(TS_RESP_CTX*, void* seconds, long* sec, long* usec) {
    *sec = *static_cast<const long*>(seconds);
    *usec = 0;
    return 1;
}

// The parsed fields are in UTC, so they go through timegm; mktime would shift them by the
// machine's time zone. `seconds` is left untouched when the text does not parse.
bool SecondsOf(const std::string& text, long* seconds) {
    tgsig::UniqueTime time(ASN1_TIME_new());
    std::tm parts{};
    if (!time || ASN1_TIME_set_string_X509(time.get(), text.c_str()) != 1 ||
        ASN1_TIME_to_tm(time.get(), &parts) != 1) {
        return false;
    }
    *seconds = static_cast<long>(timegm(&parts));
    return true;
}

// Every token gets a serial number of its own (null makes OpenSSL answer
// with a failure status).
ASN1_INTEGER* RandomSerial(TS_RESP_CTX*, void*) {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return nullptr;
    // Clearing the top bit keeps the number's DER form free of a leading zero byte, and setting
    // the lowest bit keeps the first byte from being zero: 0x80 becomes 0x01, 0xFE becomes 0x7F.
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7f) | 0x01);  // positive, 8 bytes
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    ASN1_INTEGER* serial = number ? BN_to_ASN1_INTEGER(number, nullptr) : nullptr;
    BN_free(number);
    // OpenSSL takes over the returned integer and frees it once the token holds its own copy.
    return serial;
}

// The responder for `authority`; `seconds` holds the fixed clock, if any,
// and must outlive the context.
UniqueResponder MakeResponder(const StampAuthority& authority, long* seconds, std::string* error) {
    UniqueResponder responder(TS_RESP_CTX_new());
    UniqueObject policy(OBJ_txt2obj(kPolicy, 1));
    // The context keeps its own references to the certificate and key and its own copy of the
    // policy, so `policy` can go at the end of this function. Setting the certificate fails unless
    // it is fit for time-stamping, which AddRoleExtensions arranges for CertRole::TimeStamping.
    if (!responder || !policy ||
        TS_RESP_CTX_set_signer_cert(responder.get(), authority.cert) != 1 ||
        TS_RESP_CTX_set_signer_key(responder.get(), authority.key) != 1 ||
        TS_RESP_CTX_set_signer_digest(responder.get(), EVP_sha256()) != 1 ||
        TS_RESP_CTX_set_def_policy(responder.get(), policy.get()) != 1) {
        Fail(error,
             "cannot set up the time-stamp responder (is the certificate for time-stamping?)");
        return nullptr;
    }
    // These are the digests a query's imprint may use; a query with another one gets a rejection
    // as its reply. QueryFor needs SHA-256 to be among them.
    for (const EVP_MD* digest : {EVP_sha256(), EVP_sha384(), EVP_sha512(), EVP_sha1()}) {
        if (TS_RESP_CTX_add_md(responder.get(), digest) != 1) {
            Fail(error, "cannot set up the time-stamp responder's digests");
            return nullptr;
        }
    }
    TS_RESP_CTX_set_serial_cb(responder.get(), RandomSerial, nullptr);
    if (!authority.signingTime.empty()) {
        if (!SecondsOf(authority.signingTime, seconds)) {
            Fail(error, "bad signing time '" + authority.signingTime + "'");
            return nullptr;
        }
        // Only the pointer is stored here; FixedClock reads through it later, while the reply is
        // being made. With an empty signing time this is skipped and OpenSSL uses the system
        // clock.
        TS_RESP_CTX_set_time_cb(responder.get(), FixedClock, seconds);
    }
    return responder;
}

// The query for the SHA-256 digest of `signer`'s signature value.
std::vector<unsigned char> QueryFor(const PKCS7_SIGNER_INFO* signer, bool withCertificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    // In PKCS#7 this field is the signature value itself, so the time-stamp shows that the
    // signature existed at the stated time.
    const ASN1_OCTET_STRING* value = signer->enc_digest;
    UniqueQuery query(TS_REQ_new());
    UniqueImprint imprint(TS_MSG_IMPRINT_new());
    UniqueAlgorithm algorithm(X509_ALGOR_new());
    if (!query || !imprint || !algorithm ||
        EVP_Digest(value->data, static_cast<size_t>(value->length), digest, &digestSize,
                   EVP_sha256(), nullptr) != 1) {
        return {};
    }
    X509_ALGOR_set_md(algorithm.get(), EVP_sha256());
    // The setters store copies, so the order counts: the imprint must have its algorithm and
    // digest before it goes into the query, and all the local objects can be freed on return. An
    // empty result stands for failure.
    if (TS_REQ_set_version(query.get(), 1) != 1 ||
        TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(imprint.get(), digest, static_cast<int>(digestSize)) != 1 ||
        TS_REQ_set_msg_imprint(query.get(), imprint.get()) != 1 ||
        TS_REQ_set_cert_req(query.get(), withCertificate ? 1 : 0) != 1) {
        return {};
    }
    return Der<TS_REQ>(query.get(), i2d_TS_REQ);
}

// Puts the token's DER form on `signer` as its time-stamp attribute.
bool AttachToken(PKCS7_SIGNER_INFO* signer, const std::vector<unsigned char>& token,
                 std::string* error) {
    UniqueObject type(OBJ_txt2obj(kTokenAttribute, 1));
    // The token is already DER, so it goes in as a ready-made SEQUENCE value. The call takes its
    // length as an int, hence the limit checked first.
    UniqueAttribute attribute(type && token.size() <= INT_MAX
                                  ? X509_ATTRIBUTE_create_by_OBJ(nullptr, type.get(),
                                                                 V_ASN1_SEQUENCE, token.data(),
                                                                 static_cast<int>(token.size()))
                                  : nullptr);
    // Unauthenticated attributes lie outside what the signer's signature covers, so adding one
    // leaves that signature valid. The list is created if the signer has none, and it receives a
    // copy of the attribute.
    if (!attribute || !X509at_add1_attr(&signer->unauth_attr, attribute.get())) {
        return Fail(error, "cannot attach the time-stamp token");
    }
    return true;
}

}  // namespace

// True means that a reply was encoded, not that a time-stamp was granted: a rejection is also a
// reply, so the caller has to read its status.
bool AnswerTimeStampQuery(const unsigned char* query, size_t size, const StampAuthority& authority,
                          std::vector<unsigned char>* reply, std::string* error) {
    if (size > INT_MAX) return Fail(error, "the time-stamp query is too large");
    const unsigned char* cursor = query;
    UniqueQuery parsed(d2i_TS_REQ(nullptr, &cursor, static_cast<long>(size)));
    // Decoding moves `cursor` past what it read, so stopping short of the end means extra bytes
    // after the query, and those are refused. `parsed` serves only this check; the responder reads
    // the raw bytes again through `in`.
    if (!parsed || cursor != query + size) return Fail(error, "not an RFC 3161 time-stamp query");
    // Declared before `responder` so that it is destroyed after it; the clock callback holds its
    // address.
    long seconds = 0;
    UniqueResponder responder = MakeResponder(authority, &seconds, error);
    if (!responder) return false;
    tgsig::UniqueBio in(BIO_new_mem_buf(query, static_cast<int>(size)));
    UniqueReply answer(in ? TS_RESP_create_response(responder.get(), in.get()) : nullptr);
    if (!answer) return Fail(error, "cannot answer the time-stamp query");
    *reply = Der<TS_RESP>(answer.get(), i2d_TS_RESP);
    return !reply->empty() || Fail(error, "cannot encode the time-stamp reply");
}

bool AddRfc3161Stamp(PKCS7* signedData, const StampRequest& stamp, std::string* error,
                     int signerIndex) {
    PKCS7_SIGNER_INFO* signer =
        sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signedData), signerIndex);
    // The lookup gives null for an index out of range as well as for data without signers.
    if (!signer) return Fail(error, "the signature has no signer to time-stamp");
    const std::vector<unsigned char> query = QueryFor(signer, stamp.carryCertificate);
    std::vector<unsigned char> replyDer;
    if (query.empty()) return Fail(error, "cannot make the time-stamp query");
    if (!AnswerTimeStampQuery(query.data(), query.size(),
                              {stamp.key, stamp.cert, stamp.signingTime}, &replyDer, error)) {
        return false;
    }
    const unsigned char* cursor = replyDer.data();
    UniqueReply reply(d2i_TS_RESP(nullptr, &cursor, static_cast<long>(replyDer.size())));
    // The token still belongs to `reply`, which must stay alive until Der has encoded it below.
    PKCS7* token = reply ? TS_RESP_get_token(reply.get()) : nullptr;
    // A null reply leaves `token` null, so the status is read only from a decoded reply. Plain
    // "granted" is the one status accepted; "granted with modifications" counts as refused.
    if (!token || ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(
                      TS_RESP_get_status_info(reply.get()))) != TS_STATUS_GRANTED) {
        return Fail(error, "the time-stamp was refused");
    }
    return AttachToken(signer, Der<PKCS7>(token, i2d_PKCS7), error);
}

}  // namespace tgsign
