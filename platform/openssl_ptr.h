// Owning pointers for the OpenSSL objects that the signature code creates, so
// that every exit path releases what was obtained.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace tgsig {

// The free function is part of the type, so the deleter holds no state and cannot be paired with
// the wrong function at run time. Free must take one T* and return void: BIO_free_all fits, while
// BIO_free returns int and would not compile here.
template <class T, void (*Free)(T*)>
struct OpenSslDeleter {
    // unique_ptr calls this only for a non-null pointer.
    void operator()(T* object) const { Free(object); }
};

// Gives sk_X509_pop_free, which takes two arguments, the one-argument shape that OpenSslDeleter
// needs. A UniqueCertStack must therefore own a reference to each certificate in it, not just the
// stack.
inline void FreeCertStack(STACK_OF(X509) * certs) {
    // sk_X509_free would release the stack alone and leak the certificates.
    sk_X509_pop_free(certs, X509_free);
}

using UniqueBio = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
using UniqueCert = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using UniqueCertStack =
    std::unique_ptr<STACK_OF(X509), OpenSslDeleter<STACK_OF(X509), FreeCertStack>>;
using UniqueKey = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using UniquePkcs7 = std::unique_ptr<PKCS7, OpenSslDeleter<PKCS7, PKCS7_free>>;
using UniqueSignerInfo =
    std::unique_ptr<PKCS7_SIGNER_INFO, OpenSslDeleter<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>>;
using UniqueStore = std::unique_ptr<X509_STORE, OpenSslDeleter<X509_STORE, X509_STORE_free>>;
using UniqueStoreCtx =
    std::unique_ptr<X509_STORE_CTX, OpenSslDeleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using UniqueTime = std::unique_ptr<ASN1_TIME, OpenSslDeleter<ASN1_TIME, ASN1_TIME_free>>;
using UniqueString = std::unique_ptr<ASN1_STRING, OpenSslDeleter<ASN1_STRING, ASN1_STRING_free>>;
using UniqueGeneralNames =
    std::unique_ptr<GENERAL_NAMES, OpenSslDeleter<GENERAL_NAMES, GENERAL_NAMES_free>>;

}  // namespace tgsig
