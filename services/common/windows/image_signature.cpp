// The signature check of an image's bytes on Windows (see
// image_signature.h). The system's trust services check files, not memory:
// the bytes are written to a file of the service's own in the system
// directory, where only administrators write; that file is then opened once
// more, for reading alone and shared with readers alone, checked, and read
// back through the same handle. What passes is what was read back.
#include "services/common/image_signature.h"

#include "common/components.h"
#include "platform/authenticity.h"
#include "services/common/file_replace.h"

namespace services {
namespace {

std::string WithError(const std::string& text, DWORD error) {
    return text + " (error " + std::to_string(error) + ")";
}

// One name a process: both services may check at the same time.
std::string CheckFilePath() {
    const std::string directory = components::SystemDirectory();
    if (directory.empty()) return "";
    return directory + PATH_SEP "TessSvcCheck." + std::to_string(GetCurrentProcessId()) + ".tmp";
}

// Reads the whole file behind `file`, which must hold `size` bytes.
bool ReadBack(HANDLE file, size_t size, std::vector<BYTE>* bytes, std::string* reason) {
    std::vector<BYTE> read(size);
    DWORD got = 0;
    if (!ReadFile(file, read.data(), static_cast<DWORD>(size), &got, nullptr)) {
        *reason = WithError("cannot read the checked copy", GetLastError());
        return false;
    }
    if (got != size) {
        *reason = "the checked copy changed while it was read";
        return false;
    }
    bytes->swap(read);
    return true;
}

}  // namespace

bool CheckImageSignature(std::vector<BYTE>* bytes, ExpectedSigner signer, std::string* reason) {
    const std::string path = CheckFilePath();
    if (path.empty()) {
        *reason = "the system directory is unknown";
        return false;
    }
    DWORD error = WriteNewFile(path, bytes->data(), bytes->size());
    if (error != ERROR_SUCCESS) {
        *reason = WithError("cannot write the copy to check", error);
        return false;
    }
    // From here until the read back, nobody can write the copy.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool passed = false;
    if (file == INVALID_HANDLE_VALUE) {
        *reason = WithError("cannot open the copy to check", GetLastError());
    } else if (VerifyFileSignatureBy(path.c_str(), signer) != kFileAuthentic) {
        *reason = "no valid signature by the publisher";
    } else {
        passed = ReadBack(file, bytes->size(), bytes, reason);
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileA(path.c_str());
    return passed;
}

}  // namespace services
