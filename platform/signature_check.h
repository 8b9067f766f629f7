// The signature check of one signed file's bytes against explicit trust: the
// roots its chains must end at and the publisher its signer must name.
// VerifyFileSignature (platform/authenticity.h) runs it with the build's own
// trust; the services run it on the bytes they then copy.
#pragma once

#include <cstddef>

#include "platform/signature_trust.h"

namespace tgsig {

// 1 when the bytes carry a signature that passes every check, 0 otherwise.
int VerifySignedBytes(const unsigned char* bytes, size_t size, const SignatureTrust& trust);

}  // namespace tgsig
