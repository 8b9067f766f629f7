// Internal to the signature reader: a SignedData message parsed with the
// certificates that it carries taken from those parsed before. Parsing a
// certificate is most of the cost of opening a signature, and the files of
// one publisher carry the same few.
#pragma once

#include <cstddef>

#include "platform/openssl_ptr.h"
#include "platform/signature_rfc3161.h"

namespace tgsig {

// Parses a DER ContentInfo of a SignedData that fills `size` bytes exactly,
// as d2i_PKCS7 would, each carried certificate found by its exact DER among
// those parsed before or parsed now. A message whose encoding is not plain
// DER, or that does not parse so, is parsed whole. Null when it does not
// parse.
UniquePkcs7 ParseSignedData(const unsigned char* der, size_t size);

// The same through CMS (d2i_CMS_ContentInfo): an RFC 3161 token.
UniqueCms ParseSignedCms(const unsigned char* der, size_t size);

}  // namespace tgsig
