// Internal to the signature reader: a SignedData message parsed with the
// certificates that it carries taken from those parsed before. Parsing a
// certificate is most of the cost of opening a signature, and the files of
// one publisher carry the same few.
#pragma once

#include <cstddef>

#include "platform/openssl_ptr.h"

namespace tgsig {

// Parses a DER ContentInfo of a SignedData that fills `size` bytes exactly,
// as d2i_PKCS7 would, each carried certificate found by its exact DER among
// those parsed before or parsed now. A message whose encoding is not plain
// DER is parsed whole. Null when it does not parse.
UniquePkcs7 ParseSignedData(const unsigned char* der, size_t size);

}  // namespace tgsig
