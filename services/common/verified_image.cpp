// Reading and checking an image (see verified_image.h).
#include "services/common/verified_image.h"

#include "platform/authenticity.h"
#include "platform/signature_check.h"

namespace services {
namespace {

constexpr DWORD kReadChunk = 64 * 1024;

std::string WithError(const std::string& text, DWORD error) {
    return text + " (error " + std::to_string(error) + ")";
}

// What the handle names must be a plain file: not a link (opened as itself),
// not a directory, a device or a pipe.
bool IsPlainFile(HANDLE file, std::string* reason) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        *reason = WithError("cannot query the file", GetLastError());
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *reason = "the file is a symbolic link";
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || GetFileType(file) != FILE_TYPE_DISK) {
        *reason = "not a plain file";
        return false;
    }
    return true;
}

// Reads to the end, refusing more than kMaxImageSize bytes (the file may
// grow while it is read).
bool ReadAll(HANDLE file, std::vector<BYTE>* bytes, std::string* reason) {
    bytes->clear();
    for (;;) {
        const size_t used = bytes->size();
        bytes->resize(used + kReadChunk);
        DWORD got = 0;
        if (!ReadFile(file, bytes->data() + used, kReadChunk, &got, nullptr)) {
            *reason = WithError("cannot read the file", GetLastError());
            return false;
        }
        bytes->resize(used + got);
        if (got == 0) return true;
        if (bytes->size() > kMaxImageSize) {
            *reason = "larger than " + std::to_string(kMaxImageSize) + " bytes";
            return false;
        }
    }
}

}  // namespace

bool ReadVerifiedImage(const std::string& path, std::vector<BYTE>* bytes, std::string* reason) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *reason = WithError("cannot open the file", GetLastError());
        return false;
    }
    const bool read = IsPlainFile(file, reason) && ReadAll(file, bytes, reason);
    CloseHandle(file);
    if (!read) return false;
    if (tgsig::VerifySignedBytes(bytes->data(), bytes->size(), BuiltInSignatureTrust()) != 1) {
        *reason = "no valid signature by the publisher";
        return false;
    }
    return true;
}

}  // namespace services
