// Reading and checking an image (see verified_image.h).
#include "services/common/verified_image.h"

#include "services/common/image_signature.h"

namespace services {
namespace {

std::string WithError(const std::string& text, DWORD error) {
    return text + " (error " + std::to_string(error) + ")";
}

// What the handle names must be a plain file on a disk: not a link (opened
// as itself), not a directory, a device, a pipe or a made-up file. Gives its
// size.
bool IsPlainFile(HANDLE file, unsigned long long* size, std::string* reason) {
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
    *size = static_cast<unsigned long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return true;
}

// Reads exactly the `size` bytes that the file had when it was opened; a
// file that has shrunk since is refused, and what it has grown by is never
// read.
bool ReadKnownSize(HANDLE file, unsigned long long size, std::vector<BYTE>* bytes,
                   std::string* reason) {
    if (size > kMaxImageSize) {
        *reason = "larger than " + std::to_string(kMaxImageSize) + " bytes";
        return false;
    }
    bytes->resize(static_cast<size_t>(size));
    DWORD got = 0;
    if (!ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr)) {
        *reason = WithError("cannot read the file", GetLastError());
        return false;
    }
    if (got != size) {
        *reason = "the file changed while it was read";
        return false;
    }
    return true;
}

}  // namespace

bool ReadVerifiedImage(const std::string& path, std::vector<BYTE>* bytes, std::string* reason,
                       ExpectedSigner signer) {
    bytes->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *reason = WithError("cannot open the file", GetLastError());
        return false;
    }
    unsigned long long size = 0;
    const bool read = IsPlainFile(file, &size, reason) && ReadKnownSize(file, size, bytes, reason);
    CloseHandle(file);
    if (read && CheckImageSignature(bytes, signer, reason)) return true;
    bytes->clear();
    return false;
}

}  // namespace services
