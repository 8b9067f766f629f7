// The signature check of bytes in memory, against the trusted roots and
// publisher text built into the program (see image_signature.h).
#include "services/common/image_signature.h"

#include "platform/authenticity.h"
#include "platform/linux/built_in_trust.h"
#include "platform/signature_check.h"

namespace services {

bool CheckImageSignature(std::vector<BYTE>* bytes, ExpectedSigner signer, std::string* reason) {
    if (tgsig::VerifySignedBytes(bytes->data(), bytes->size(), BuiltInSignatureTrust(signer)) ==
        1) {
        return true;
    }
    *reason = "no valid signature by the publisher";
    return false;
}

}  // namespace services
