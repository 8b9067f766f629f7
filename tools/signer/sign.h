// Signing with OpenSSL: the detached SignedData over a file's bytes, signed
// by the publisher's code-signing certificate, with the time-stamp
// counter-signature as its first signer's unauthenticated attribute, and
// signing a file in place in the layout of platform/signature_format.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/openssl_ptr.h"

namespace tgsign {

using tgsig::UniquePkcs7;

// The two kinds of time-stamp: the legacy counter-signature
// (1.2.840.113549.1.9.6) and an RFC 3161 token (rfc3161_token.h).
enum class StampKind { Legacy, Rfc3161 };

// The time-stamp of the first signer.
struct StampRequest {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string signingTime;  // "YYYYMMDDHHMMSSZ"; now when empty
    bool withSigningTime = true;
    bool carryCertificate = true;  // put `cert` into the signature's (or token's) certificates
    StampKind kind = StampKind::Legacy;
};

struct SignRequest {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::vector<X509*> chain;  // intermediate certificates carried along
    bool carryCertificate = true;
    std::optional<StampRequest> stamp;  // no time-stamp without it
};

// The SignedData over `content` (SHA-256), time-stamped when the request asks
// for it. Null with a reason in `error` on failure.
UniquePkcs7 MakeSignedData(const unsigned char* content, size_t size, const SignRequest& request,
                           std::string* error);

// Counter-signs a signer (the first unless told) of a finished SignedData:
// a signer information over the digest of that signer's signature value,
// with the content type, the signing time and the message digest as
// authenticated attributes.
bool AddCounterSignature(PKCS7* signedData, const StampRequest& stamp, std::string* error,
                         int signerIndex = 0);

// The DER form of a SignedData; empty on failure.
std::vector<unsigned char> EncodeDer(PKCS7* signedData);

// `content` followed by the signature over it and the trailer.
bool SignBytes(const std::vector<unsigned char>& content, const SignRequest& request,
               std::vector<unsigned char>* signedFile, std::string* error);

// Appends a signature to the file at `path`. A file that is already signed
// is refused: strip it (or rebuild it) first.
bool SignFileInPlace(const std::string& path, const SignRequest& request, std::string* error);

}  // namespace tgsign
