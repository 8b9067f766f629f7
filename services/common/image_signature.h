// The signature check of an image's bytes, as read into memory by
// ReadVerifiedImage: signed by the publisher, intact, time-stamped. How the
// machine checks differs by build (linux/image_signature.cpp here,
// windows/image_signature.cpp with the system's trust services); the
// bytes that pass are the ones the service then copies.
#pragma once

#include <string>
#include <vector>

#include "platform/authenticity.h"
#include "platform/win32.h"

namespace services {

// True when `bytes` pass, signed by `signer`. The bytes may be replaced by
// the very same bytes as read back from where they were checked; on a
// failure `reason` says why.
bool CheckImageSignature(std::vector<BYTE>* bytes, ExpectedSigner signer, std::string* reason);

}  // namespace services
