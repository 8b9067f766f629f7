// The files that the tests hand to the services: the build's signed images
// as they are, and the same images made unacceptable in each way a service
// must notice: no signature, a changed byte, a signer of another name
// (issued by the build's own trusted root, so that only the publisher check
// can refuse it).
#pragma once

#include <string>

namespace tgtest {

enum class ImageVariant {
    kSigned,          // the build's file, unchanged
    kUnsigned,        // the signature cut off
    kTampered,        // one byte of the signed content changed
    kOtherPublisher,  // signed by "Otherfold, Inc." under the build's root
    kOtherBytes,      // one byte longer, signed again by the build's own identity:
                      // as authentic as the build's file, and told apart from it
};

const char* VariantName(ImageVariant variant);

// Writes `source` (a signed file of the build) made into `variant` at
// `target`. False, with a test failure, when it cannot.
bool WriteImageVariant(const std::string& source, ImageVariant variant, const std::string& target);

// Whether the build made its own signing identity: the other-publisher
// variant needs the root's key.
bool HasBuildRootKey();

}  // namespace tgtest
