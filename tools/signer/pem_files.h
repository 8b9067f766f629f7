// Reading and writing the signer's keys and certificates as PEM files.
#pragma once

#include <string>
#include <vector>

#include "platform/openssl_ptr.h"

namespace tgsign {

tgsig::UniqueKey ReadPrivateKey(const std::string& path);
tgsig::UniqueCert ReadCertificate(const std::string& path);
// Every certificate in the file, in order; false when it cannot be read or
// holds none.
bool ReadCertificates(const std::string& path, std::vector<tgsig::UniqueCert>* certs);

// A private key is written readable by its owner only.
bool WritePrivateKey(const std::string& path, EVP_PKEY* key);
bool WriteCertificate(const std::string& path, X509* cert);

}  // namespace tgsign
