// The authenticity check of the Linux build, without the system's trust
// services: the program carries its own trusted roots and checks the
// signature appended to the file itself (platform/signature_check.h).
#pragma once

#include "platform/authenticity.h"

namespace tgsig {
class SignatureTrust;  // platform/signature_trust.h
}

// VerifyFileSignature against explicit trust (tests, tools).
LONG VerifyFileSignatureWith(LPCSTR path, const tgsig::SignatureTrust& trust);

// The trusted roots and the signer's name built into the program, for
// checks of bytes already read (tgsig::VerifySignedBytes): a service checks
// the bytes that it then copies.
const tgsig::SignatureTrust& BuiltInSignatureTrust(
    ExpectedSigner signer = ExpectedSigner::kPublisher);
