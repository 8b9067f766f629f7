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

// The same check with the signer's name that `signer` chooses.
LONG VerifyFileSignatureBy(LPCSTR path, ExpectedSigner signer);
