// Test helpers for signatures (see signing_helpers.h).
#include "signing_helpers.h"

#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/signature_format.h"
#include "platform/signature_reader.h"

namespace tgtest {

namespace {

// Makes signed files in memory and takes them apart again. Keys, certificates and ordinary
// signatures come from the signer's own functions, while SignedTwice and WithCounterSignatureOf
// work on the PKCS #7 structure directly and turn it back into a file through Reassembled.
// FindLandmarks decodes a file first and then searches its raw bytes for the decoded values, with
// this largest size_t as the mark for no match. Several helpers report failures through GoogleTest
// expectations, so they are to be called while a test runs.
constexpr size_t kNotFound = static_cast<size_t>(-1);

tgsign::CertRequest Request(tgsign::CertRole role, const std::string& commonName,
                            const std::string& organization, const std::string& notBefore,
                            const std::string& notAfter) {
    // Fields not set below, such as the serial number, keep the defaults of CertRequest.
    tgsign::CertRequest request;
    request.role = role;
    request.commonName = commonName;
    request.organization = organization;
    request.notBefore = notBefore;
    request.notAfter = notAfter;
    return request;
}

// The offset of `needle` within bytes [from, to) of `haystack`.
size_t Find(const Bytes& haystack, size_t from, size_t to, const unsigned char* needle,
            size_t size) {
    // The whole needle must lie within [from, to), but the result counts from the start of
    // haystack: a match 20 bytes into [100, 200) gives 120.
    auto begin = haystack.begin() + static_cast<long>(from);
    auto end = haystack.begin() + static_cast<long>(to);
    auto found = std::search(begin, end, needle, needle + size);
    return found == end ? kNotFound : static_cast<size_t>(found - haystack.begin());
}

// The middle byte of `value` as found within [from, to).
size_t MiddleOf(const Bytes& haystack, size_t from, size_t to, const ASN1_STRING* value) {
    // An empty needle would match right at `from`, so null and empty values are turned away before
    // the search.
    if (!value || value->length <= 0) return kNotFound;
    const size_t at = Find(haystack, from, to, value->data, static_cast<size_t>(value->length));
    // The data of an ASN1_STRING leaves out its tag and length, so the middle byte is part of the
    // value itself: a 128-byte signature found at 1000 gives 1064.
    return at == kNotFound ? kNotFound : at + static_cast<size_t>(value->length) / 2;
}

Bytes DerOf(X509* cert) {
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer, which is why OPENSSL_free must
    // release it. A negative size means failure, and max turns that into an empty result.
    const int size = i2d_X509(cert, &der);
    Bytes bytes(der, der + std::max(size, 0));
    OPENSSL_free(der);
    return bytes;
}

// Null means that the file did not split or that its blob did not decode. On success the parts
// point into signedFile, which must outlive them.
tgsig::UniquePkcs7 ParseBlob(const Bytes& signedFile, tgsig::SignedFileParts* parts) {
    if (!tgsig::SplitSignedFile(signedFile.data(), signedFile.size(), parts)) return nullptr;
    // d2i_PKCS7 moves the pointer it is given past what it read, so it gets a copy and parts->blob
    // stays at the start of the blob.
    const unsigned char* cursor = parts->blob;
    return tgsig::UniquePkcs7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(parts->blobSize)));
}

// The pointer still belongs to signedData and must not be freed. Changes made through it take
// effect when signedData is encoded again.
PKCS7_SIGNER_INFO* FirstSignerOf(PKCS7* signedData) {
    return sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signedData), 0);
}

// Encodes the structure anew and appends it with a new trailer, so the recorded length fits even
// if an edit changed the size of the blob. The content is copied as it was.
Bytes Reassembled(const tgsig::SignedFileParts& parts, PKCS7* signedData) {
    Bytes file(parts.content, parts.content + parts.contentSize);
    const Bytes blob = tgsign::EncodeDer(signedData);
    tgsig::AppendSignature(&file, blob.data(), blob.size());
    return file;
}

}  // namespace

tgsig::UniqueKey TestKey() {
    tgsig::UniqueKey key = tgsign::GenerateKey(1024);
    EXPECT_TRUE(key) << "cannot make a key";
    return key;
}

KeyAndCert MakeRoot(const std::string& commonName, const std::string& notBefore,
                    const std::string& notAfter, EVP_PKEY* key) {
    KeyAndCert root;
    // root.key will release a reference of its own, so the count is raised first and the caller
    // keeps the one it had. With no key given, a new one is made.
    if (key && EVP_PKEY_up_ref(key) == 1) {
        root.key.reset(key);
    } else {
        root.key = TestKey();
    }
    const tgsign::CertRequest request =
        Request(tgsign::CertRole::RootAuthority, commonName, "", notBefore, notAfter);
    // No issuer certificate is passed, and the key being certified is also the one that signs:
    // this is what makes the root self-signed.
    root.cert = tgsign::IssueCertificate(request, root.key.get(), nullptr, root.key.get());
    EXPECT_TRUE(root.cert) << "cannot make the root " << commonName;
    return root;
}

tgsig::UniqueCert IssueFrom(const KeyAndCert& root, tgsign::CertRole role,
                            const std::string& commonName, const std::string& organization,
                            const std::string& notBefore, const std::string& notAfter,
                            EVP_PKEY* key, unsigned long serial) {
    tgsign::CertRequest request = Request(role, commonName, organization, notBefore, notAfter);
    // Set after Request, which has no parameter for it. A fixed serial lets a test settle the
    // length on which the order of signers in SignedTwice depends.
    request.serial = serial;
    tgsig::UniqueCert cert =
        tgsign::IssueCertificate(request, key, root.cert.get(), root.key.get());
    EXPECT_TRUE(cert) << "cannot issue a certificate for " << commonName;
    return cert;
}

std::string CertificatePem(X509* cert) {
    tgsig::UniqueBio out(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(out.get(), cert);
    char* text = nullptr;
    // The pointer leads into the BIO's own buffer, which has no closing null and goes away with
    // `out`, so the text is copied by its length.
    const long size = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<size_t>(size));
}

tgsig::SignatureTrust TrustIn(X509* root, const std::string& publisher) {
    const std::string pem = CertificatePem(root);
    return tgsig::SignatureTrust(pem.data(), pem.size(), publisher);
}

Bytes ProgramBytes(size_t size) {
    Bytes bytes(size);
    // Modulo 256 the product runs through all 256 values before it repeats, because 131 is odd,
    // and i / 256 shifts each further block by one: bytes 512 and 768 are 2 and 3 instead of
    // equal.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + i / 256);
    const unsigned char header[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    // A size below eight takes only the part of the header that fits, so nothing is written past
    // the end.
    std::copy(header, header + std::min(sizeof header, size), bytes.begin());
    return bytes;
}

Bytes Signed(const Bytes& content, const tgsign::SignRequest& request) {
    Bytes signedFile;
    std::string error;
    EXPECT_TRUE(tgsign::SignBytes(content, request, &signedFile, &error)) << error;
    return signedFile;
}

Bytes SignedTwice(const Bytes& content, SignerPair first, SignerPair second,
                  const tgsign::StampRequest& stamp) {
    // PKCS7_PARTIAL leaves the structure open for adding signers until PKCS7_final. PKCS7_DETACHED
    // keeps the content out of the blob, and PKCS7_BINARY prevents the line-end conversion that
    // would change the bytes being digested.
    const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP | PKCS7_PARTIAL;
    tgsig::UniquePkcs7 signedData(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
    tgsig::UniqueBio data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    tgsign::StampRequest withoutCertificate = stamp;  // carried once is enough
    withoutCertificate.carryCertificate = false;
    std::string error;
    // The order is needed: a counter-signature covers a signer's finished signature value, which
    // exists only after PKCS7_final. The last argument picks signer 0 or 1, and the chain ends at
    // the first step that fails.
    const bool signedBoth =
        PKCS7_sign_add_signer(signedData.get(), first.cert, first.key, EVP_sha256(), flags) &&
        PKCS7_sign_add_signer(signedData.get(), second.cert, second.key, EVP_sha256(), flags) &&
        PKCS7_final(signedData.get(), data.get(), flags) == 1 &&
        tgsign::AddCounterSignature(signedData.get(), stamp, &error, 0) &&
        tgsign::AddCounterSignature(signedData.get(), withoutCertificate, &error, 1);
    EXPECT_TRUE(signedBoth) << error;
    if (!signedBoth) return {};
    // Only the content is filled in, since Reassembled takes the blob from signedData.
    tgsig::SignedFileParts parts{content.data(), content.size(), nullptr, 0};
    return Reassembled(parts, signedData.get());
}

// Stamps are unauthenticated attributes, so exchanging one leaves the target's own signature
// intact, while the stamp moved in still covers the donor's signature value. Both files must
// already carry the attribute; otherwise the result is empty and the test fails.
Bytes WithCounterSignatureOf(const Bytes& target, const Bytes& donor, const char* attribute) {
    // The 1 makes OBJ_txt2obj accept only the dotted number form and no names.
    ASN1_OBJECT* type = OBJ_txt2obj(attribute, 1);
    EXPECT_NE(type, nullptr);
    tgsig::SignedFileParts targetParts, donorParts;
    tgsig::UniquePkcs7 targetData = ParseBlob(target, &targetParts);
    tgsig::UniquePkcs7 donorData = ParseBlob(donor, &donorParts);
    EXPECT_TRUE(targetData && donorData);
    if (!targetData || !donorData) return {};
    PKCS7_SIGNER_INFO* targetSigner = FirstSignerOf(targetData.get());
    PKCS7_SIGNER_INFO* donorSigner = FirstSignerOf(donorData.get());
    // The -1 starts the search at the first attribute; a negative result means that there is none
    // of this type.
    const int donorIndex = X509at_get_attr_by_OBJ(donorSigner->unauth_attr, type, -1);
    const int targetIndex = X509at_get_attr_by_OBJ(targetSigner->unauth_attr, type, -1);
    ASN1_OBJECT_free(type);
    EXPECT_GE(donorIndex, 0);
    EXPECT_GE(targetIndex, 0);
    if (donorIndex < 0 || targetIndex < 0) return {};
    // The delete call only takes the attribute off the stack and returns it, so it has to be freed
    // here.
    X509_ATTRIBUTE_free(sk_X509_ATTRIBUTE_delete(targetSigner->unauth_attr, targetIndex));
    // The donor's stack still owns its attribute and frees it with donorData, so the target needs
    // a copy of its own.
    X509_ATTRIBUTE* moved =
        X509_ATTRIBUTE_dup(X509at_get_attr(donorSigner->unauth_attr, donorIndex));
    sk_X509_ATTRIBUTE_push(targetSigner->unauth_attr, moved);
    return Reassembled(targetParts, targetData.get());
}

tgsig::UniqueCert FirstSignerCertificate(const Bytes& signedFile) {
    tgsig::EmbeddedSignature opened;
    if (!tgsig::OpenEmbeddedSignature(signedFile.data(), signedFile.size(), &opened))
        return nullptr;
    // The certificate found belongs to `opened`, which ends with this function, so the caller gets
    // a duplicate.
    X509* cert = tgsig::FindSignerCertificate(opened, tgsig::FirstSigner(opened));
    return tgsig::UniqueCert(cert ? X509_dup(cert) : nullptr);
}

bool FindLandmarks(const Bytes& signedFile, SignatureLandmarks* landmarks) {
    tgsig::EmbeddedSignature opened;
    if (!tgsig::OpenEmbeddedSignature(signedFile.data(), signedFile.size(), &opened)) return false;
    // The content starts at offset 0, so its size is also the blob's offset: 3000 content bytes
    // and a blob of 1200 put the trailer at 4200.
    const size_t blobStart = opened.parts.contentSize;
    const size_t blobEnd = blobStart + opened.parts.blobSize;
    landmarks->blobStart = blobStart;
    landmarks->trailerStart = blobEnd;

    PKCS7_SIGNER_INFO* signer = tgsig::FirstSigner(opened);
    X509* signerCert = tgsig::FindSignerCertificate(opened, signer);
    tgsig::UniqueSignerInfo counterSigner = tgsig::DecodeCounterSigner(signer);
    // The landmarks need a legacy counter-signature. When it is missing the result is false,
    // although the two offsets above are already set.
    if (!signerCert || !counterSigner) return false;
    X509* stampCert = tgsig::FindSignerCertificate(opened, counterSigner.get());
    if (!stampCert) return false;

    // The encoded counter-signer as it lies in the file bounds the search for the stamp's own
    // values, so that a match among the first signer's values is not taken for one of them.
    const ASN1_STRING* counterDer =
        PKCS7_get_attribute(signer, NID_pkcs9_countersignature)->value.sequence;
    const size_t counterStart = Find(signedFile, blobStart, blobEnd, counterDer->data,
                                     static_cast<size_t>(counterDer->length));
    const Bytes signerDer = DerOf(signerCert);
    const Bytes stampDer = DerOf(stampCert);
    const size_t signerCertStart =
        Find(signedFile, blobStart, blobEnd, signerDer.data(), signerDer.size());
    const size_t stampCertStart =
        Find(signedFile, blobStart, blobEnd, stampDer.data(), stampDer.size());
    if (counterStart == kNotFound || signerCertStart == kNotFound || stampCertStart == kNotFound) {
        return false;
    }
    const size_t counterEnd = counterStart + static_cast<size_t>(counterDer->length);

    landmarks->signerSignature = MiddleOf(signedFile, blobStart, blobEnd, signer->enc_digest);
    landmarks->signerDigest =
        MiddleOf(signedFile, blobStart, blobEnd, PKCS7_digest_from_attributes(signer->auth_attr));
    landmarks->stampSignature =
        MiddleOf(signedFile, counterStart, counterEnd, counterSigner->enc_digest);
    landmarks->stampDigest = MiddleOf(signedFile, counterStart, counterEnd,
                                      PKCS7_digest_from_attributes(counterSigner->auth_attr));
    landmarks->signingTime =
        MiddleOf(signedFile, counterStart, counterEnd, tgsig::SigningTime(counterSigner.get()));
    // The signer info also names its certificate by issuer and serial number, so the search is
    // kept to the certificate's own bytes.
    landmarks->signerSerial =
        MiddleOf(signedFile, signerCertStart, signerCertStart + signerDer.size(),
                 X509_get0_serialNumber(signerCert));
    landmarks->stampPublicKey =
        MiddleOf(signedFile, stampCertStart, stampCertStart + stampDer.size(),
                 X509_get0_pubkey_bitstr(stampCert));
    // Each search can fail by itself, so all are checked before success is reported. After false
    // the landmarks may be half filled and must not be used.
    for (size_t at : {landmarks->signerSignature, landmarks->signerDigest,
                      landmarks->stampSignature, landmarks->stampDigest, landmarks->signingTime,
                      landmarks->signerSerial, landmarks->stampPublicKey}) {
        if (at == kNotFound) return false;
    }
    return true;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed ASSERT_NE leaves only this function, which has to return void for that; the calling
    // test goes on.
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

}  // namespace tgtest
