// PEM files for the signer.
#include "pem_files.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>

namespace tgsign {

namespace {

// Reads and writes OpenSSL keys and certificates as PEM, with each open file held by a UniqueFile
// that closes it on every return. A failed open gives a null pointer, for which unique_ptr does
// not run the closer, so fclose never gets null. The single-object readers answer null both for a
// file that cannot be opened and for one without a usable PEM block.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

UniqueFile Open(const std::string& path, const char* mode) {
    return UniqueFile(std::fopen(path.c_str(), mode));
}

}  // namespace

tgsig::UniqueKey ReadPrivateKey(const std::string& path) {
    UniqueFile file = Open(path, "r");
    if (!file) return nullptr;
    return tgsig::UniqueKey(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
}

tgsig::UniqueCert ReadCertificate(const std::string& path) {
    UniqueFile file = Open(path, "r");
    if (!file) return nullptr;
    return tgsig::UniqueCert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
}

bool ReadCertificates(const std::string& path, std::vector<tgsig::UniqueCert>* certs) {
    UniqueFile file = Open(path, "r");
    if (!file) return false;
    const size_t before = certs->size();
    while (tgsig::UniqueCert cert{PEM_read_X509(file.get(), nullptr, nullptr, nullptr)}) {
        certs->push_back(std::move(cert));
    }
    ERR_clear_error();  // the end of the file reads as an error
    // `certs` may hold entries from earlier files, so success means growth: 2 before and 2 after
    // is a failure.
    return certs->size() > before;
}

bool WritePrivateKey(const std::string& path, EVP_PKEY* key) {
    UniqueFile file = Open(path, "w");
    if (!file) return false;
    std::error_code ignored;
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
    // Flushing here brings out write errors while they can still be reported, since FileCloser
    // drops the result of fclose. The null cipher leaves the key unencrypted.
    return PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
           std::fflush(file.get()) == 0;
}

bool WriteCertificate(const std::string& path, X509* cert) {
    UniqueFile file = Open(path, "w");
    return file && PEM_write_X509(file.get(), cert) == 1 && std::fflush(file.get()) == 0;
}

}  // namespace tgsign
