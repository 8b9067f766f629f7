// The DER encoding of an OpenSSL object through its i2d_ function, as bytes
// (empty when the object cannot be encoded).
#pragma once

#include <openssl/crypto.h>

#include <vector>

namespace tgsign {

template <class T>
std::vector<unsigned char> Der(T* object, int (*encode)(const T*, unsigned char**)) {
    unsigned char* der = nullptr;
    const int size = encode(object, &der);
    std::vector<unsigned char> bytes;
    if (size > 0) bytes.assign(der, der + size);
    OPENSSL_free(der);
    return bytes;
}

}  // namespace tgsign
