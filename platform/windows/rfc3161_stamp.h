// The RFC 3161 time-stamp of an Authenticode signature, read through
// crypt32: the token that signing tools put into the first signer's
// unauthenticated attribute 1.3.6.1.4.1.311.3.3.1 when asked for a modern
// time-stamp (the form that certificate authorities' services give). The
// authenticity check (windows/authenticity.cpp) takes it where the legacy
// counter-signature is missing.
#pragma once

#include "platform/win32.h"  // first: wincrypt.h needs windows.h

#include <wincrypt.h>

// The attribute's object identifier (szOID_RFC3161_counterSign).
inline constexpr char kRfc3161StampAttribute[] = "1.3.6.1.4.1.311.3.3.1";

// True when `token` (the attribute's first value) is a time-stamp token
// with one signer whose certificate it carries, whose signature verifies,
// whose message imprint is the digest of `signatureValue` (the stamped
// signer's encrypted digest), and whose time lies within the time-stamp
// certificate's and `signerCertificate`'s validity, both ends included.
bool Rfc3161StampHolds(const CRYPT_ATTR_BLOB& token, const CRYPT_DATA_BLOB& signatureValue,
                       PCCERT_CONTEXT signerCertificate);
