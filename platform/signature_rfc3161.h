// Reading an RFC 3161 time-stamp token, the modern form of a signature's
// time-stamp that certificate authorities' time-stamp services give: the
// first signer's unauthenticated attribute 1.3.6.1.4.1.311.3.3.1 holds a
// SignedData whose content is the time-stamp information (its time, and the
// digest of the signature value that it stamps) and whose certificates
// include the time-stamp certificate. It stands beside the legacy
// counter-signature (signature_reader.h) and is judged by the same rules.
#pragma once

#include <openssl/cms.h>
#include <openssl/ts.h>

#include "platform/openssl_ptr.h"

namespace tgsig {

using UniqueCms =
    std::unique_ptr<CMS_ContentInfo, OpenSslDeleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using UniqueTstInfo = std::unique_ptr<TS_TST_INFO, OpenSslDeleter<TS_TST_INFO, TS_TST_INFO_free>>;

// An opened token whose signature and imprint have been verified.
struct Rfc3161Stamp {
    UniqueCms token;
    UniqueTstInfo info;
    UniqueCertStack carried;  // the certificates carried in the token
    X509* cert = nullptr;     // the token's signer, one of `carried`

    // The time-stamp's time (GeneralizedTime); owned by `info`.
    const ASN1_TIME* time() const { return TS_TST_INFO_get_time(info.get()); }
};

// True when `signer` carries an RFC 3161 token attribute.
bool HasRfc3161Stamp(const PKCS7_SIGNER_INFO* signer);

// Opens the first token of `signer`: a SignedData of time-stamp information
// with one signer whose certificate the token carries, whose signature
// covers that information, whose message imprint is the digest of `signer`'s
// signature value, and whose time is a valid time. False otherwise.
bool OpenRfc3161Stamp(const PKCS7_SIGNER_INFO* signer, Rfc3161Stamp* stamp);

}  // namespace tgsig
