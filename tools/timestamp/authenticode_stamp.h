// The answer to an Authenticode time-stamp request (the legacy kind, read
// back as counter-signature 1.2.840.113549.1.9.6).
//
// The request is base64 DER: SEQUENCE { OID 1.3.6.1.4.1.311.3.2.1,
// ContentInfo { data, [0] OCTET STRING signature-value } }. The answer is
// base64 DER of a SignedData over that signature value, signed by the
// time-stamp certificate, whose signer information has the content type, the
// signing time and the message digest (SHA-256 of the signature value) as
// authenticated attributes. The signing tool takes that signer information
// as the counter-signature and the answer's certificates into the signature.
#pragma once

#include <string>

#include "platform/openssl_ptr.h"

namespace tgstamp {

struct StampIdentity {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string signingTime;  // "YYYYMMDDHHMMSSZ"; now when empty
};

// Largest signature value that is counter-signed: far above any real key.
constexpr size_t kMaxSignatureValue = 4096;

// The base64 answer to the base64 `request`; false with a reason in `error`
// when the request is not one or cannot be answered.
bool AnswerStampRequest(const std::string& request, const StampIdentity& identity,
                        std::string* answer, std::string* error);

}  // namespace tgstamp
