// The authenticity check of a written file: VerifyFileSignature tells whether
// the file carries an intact signature that chains to one of the roots the
// program trusts, by a signer whose subject names the maker, time-stamped
// within the time-stamp certificate's validity. Pass or fail only: it writes
// nothing and keeps no state between calls.
#pragma once

#include "platform/win32.h"

// Results of VerifyFileSignature.
constexpr LONG kFileAuthentic = 1;
constexpr LONG kFileNotAuthentic = 0;

// Whose name the signer's subject must begin with: the publisher's (every
// program), or the driver's accepted signer (the TG_DRIVER_SIGNER build
// setting: a driver that the platform's own driver signing signed carries
// the platform's signer; by default the publisher).
enum class ExpectedSigner { kPublisher, kDriverSigner };

// `path`: the file's full path, a zero-terminated string in the system code
// page of at most 259 characters (a longer one fails). Checks against the
// trusted roots and publisher text built into the program.
LONG VerifyFileSignature(LPCSTR path);

#ifdef _WIN32
// The same check with the signer's name that `signer` chooses.
LONG VerifyFileSignatureBy(LPCSTR path, ExpectedSigner signer);
#endif

#ifndef _WIN32
// Here, without the system's trust services, the program carries its own
// trusted roots and checks the signature appended to the file itself.
namespace tgsig {
class SignatureTrust;  // platform/signature_trust.h
}

// The same check against explicit trust (tests, tools).
LONG VerifyFileSignatureWith(LPCSTR path, const tgsig::SignatureTrust& trust);

// The trusted roots and the signer's name built into the program, for
// checks of bytes already read (tgsig::VerifySignedBytes): a service checks
// the bytes that it then copies.
const tgsig::SignatureTrust& BuiltInSignatureTrust(
    ExpectedSigner signer = ExpectedSigner::kPublisher);
#endif
