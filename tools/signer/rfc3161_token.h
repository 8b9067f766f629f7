// RFC 3161 time-stamps: the responder that answers a time-stamp query with a
// token signed by the time-stamp certificate (tgstamp serves it over HTTP),
// and the stamp that the signer puts on its own signatures. The token is the
// first signer's unauthenticated attribute 1.3.6.1.4.1.311.3.3.1, where
// Authenticode signing tools put it too; its message imprint is the digest of
// that signer's signature value.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/openssl_ptr.h"

namespace tgsign {

struct StampRequest;  // sign.h

// The identity and clock of a responder.
struct StampAuthority {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;     // must be for time-stamping only (critical usage)
    std::string signingTime;  // "YYYYMMDDHHMMSSZ"; now when empty
};

// The DER time-stamp reply to the DER query `query`; false with a reason in
// `error` when the query cannot be read or answered. A query for a digest the
// responder does not take gets a reply that refuses it, as RFC 3161 says.
bool AnswerTimeStampQuery(const unsigned char* query, size_t size, const StampAuthority& authority,
                          std::vector<unsigned char>* reply, std::string* error);

// Time-stamps a signer (the first unless told) of a finished SignedData with
// an RFC 3161 token over the SHA-256 digest of its signature value. The
// token carries the time-stamp certificate when `stamp.carryCertificate`.
bool AddRfc3161Stamp(PKCS7* signedData, const StampRequest& stamp, std::string* error,
                     int signerIndex = 0);

}  // namespace tgsign
