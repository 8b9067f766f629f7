// The images that the tests hand to the services (see image_variants.h).
#include "image_variants.h"

#include <gtest/gtest.h>

#include <vector>

#include "identity.h"
#include "pem_files.h"
#include "platform/signature_format.h"
#include "scratch_machine.h"
#include "sign.h"

namespace tgtest {
namespace {

using Bytes = std::vector<unsigned char>;

std::string SigningFile(const char* name) {
    return std::string(TG_BUILD_DIR "/signing/") + name;
}

// Copies the content out without its signature. An empty result stands for a file that cannot be
// split, and WriteImageVariant takes it that way.
Bytes ContentOf(const Bytes& signedFile) {
    tgsig::SignedFileParts parts;
    if (!tgsig::SplitSignedFile(signedFile.data(), signedFile.size(), &parts)) return {};
    return Bytes(parts.content, parts.content + parts.contentSize);
}

// The content signed by `key` and `cert`, time-stamped by the build's stamp.
bool SignWith(const Bytes& content, EVP_PKEY* key, X509* cert, Bytes* signedFile) {
    tgsig::UniqueKey stampKey = tgsign::ReadPrivateKey(SigningFile("timestamp-key.pem"));
    tgsig::UniqueCert stamp = tgsign::ReadCertificate(SigningFile("timestamp.pem"));
    // Null keys and certificates from the callers end here: SignOneByteLonger passes on what it
    // read unchecked, and SignAsOtherPublisher what it was issued.
    if (!key || !cert || !stampKey || !stamp) return false;
    tgsign::SignRequest sign;
    // The request holds raw pointers, so the owners, here and in the caller, must live until
    // SignBytes returns.
    sign.key = key;
    sign.cert = cert;
    sign.stamp = tgsign::StampRequest{stampKey.get(), stamp.get(), ""};
    std::string error;
    return tgsign::SignBytes(content, sign, signedFile, &error);
}

// The content signed again by a code-signing certificate for "Otherfold,
// Inc." that the build's root issues.
bool SignAsOtherPublisher(const Bytes& content, Bytes* signedFile) {
    tgsig::UniqueKey rootKey = tgsign::ReadPrivateKey(SigningFile("root-ca-key.pem"));
    tgsig::UniqueCert root = tgsign::ReadCertificate(SigningFile("root-ca.pem"));
    // Without the root's key nothing can be issued; HasBuildRootKey lets a test find that out
    // beforehand.
    if (!rootKey || !root) return false;
    // The key pair is new on each call, so two files of this variant differ in their signatures
    // even for the same content.
    tgsig::UniqueKey key = tgsign::GenerateKey(1024);
    tgsign::CertRequest request;
    request.role = tgsign::CertRole::CodeSigning;
    request.commonName = "Otherfold, Inc.";
    tgsig::UniqueCert cert =
        tgsign::IssueCertificate(request, key.get(), root.get(), rootKey.get());
    return SignWith(content, key.get(), cert.get(), signedFile);
}

// The content with a zero byte after it (which a program's loader
// ignores), signed by the build's own code-signing identity.
bool SignOneByteLonger(Bytes content, Bytes* signedFile) {
    tgsig::UniqueKey key = tgsign::ReadPrivateKey(SigningFile("codesign-key.pem"));
    tgsig::UniqueCert cert = tgsign::ReadCertificate(SigningFile("codesign.pem"));
    // `content` is a copy taken by value, so the caller's bytes keep their length.
    content.push_back(0);
    return SignWith(content, key.get(), cert.get(), signedFile);
}

Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

const char* VariantName(ImageVariant variant) {
    switch (variant) {
        case ImageVariant::kSigned:
            return "Signed";
        case ImageVariant::kUnsigned:
            return "Unsigned";
        case ImageVariant::kTampered:
            return "Tampered";
        case ImageVariant::kOtherPublisher:
            return "OtherPublisher";
        case ImageVariant::kOtherBytes:
            return "OtherBytes";
    }
    // Reached when the value is none of the enumerators, for instance after a cast from an
    // integer.
    return "?";
}

bool HasBuildRootKey() {
    return FileExists(SigningFile("root-ca-key.pem"));
}

bool WriteImageVariant(const std::string& source, ImageVariant variant, const std::string& target) {
    const Bytes original = AsBytes(ReadFile(source));
    const Bytes content = ContentOf(original);
    // Checked for each variant, even kSigned, which does not use the content: an unsigned source
    // would make the variants meaningless. It also guarantees that kTampered has a byte to change.
    if (content.empty()) {
        ADD_FAILURE() << source << " is not a signed file";
        return false;
    }
    // Starting from the whole signed file leaves kSigned nothing to do and lets kTampered keep the
    // old signature over changed content.
    Bytes result = original;
    switch (variant) {
        case ImageVariant::kSigned:
            break;
        case ImageVariant::kUnsigned:
            result = content;
            break;
        case ImageVariant::kTampered:
            // Flips the lowest bit of one byte, so the value is sure to change while the file's
            // size stays the same. With 4096 bytes of content it is the byte at 2048. The index is
            // used on the whole file, which counts on the content standing at its front.
            result[content.size() / 2] ^= 0x01;
            break;
        case ImageVariant::kOtherPublisher:
            // A failure returns before WriteFile, so `target` is not written with a half-made
            // variant.
            if (!SignAsOtherPublisher(content, &result)) {
                ADD_FAILURE() << "cannot sign as another publisher";
                return false;
            }
            break;
        case ImageVariant::kOtherBytes:
            if (!SignOneByteLonger(content, &result)) {
                ADD_FAILURE() << "cannot sign again with the build's identity";
                return false;
            }
            break;
    }
    WriteFile(target, std::string(result.begin(), result.end()));
    return true;
}

}  // namespace tgtest
