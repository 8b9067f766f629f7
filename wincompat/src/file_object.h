// Internal: the kernel object behind a file handle (CreateFileA and the
// directory-relative calls), so that ReadFile, WriteFile and CloseHandle
// work on the handles of both.
#pragma once

#include <unistd.h>

#include <memory>

#include "handles.h"

namespace wincompat {

struct FileObject : KernelObject {
    int fd = -1;
    bool readable = false;
    bool writable = false;
    bool isLink = false;  // the handle of a symbolic link itself (O_PATH)
    ~FileObject() override {
        if (fd >= 0) close(fd);
    }
};

inline std::shared_ptr<FileObject> FileOf(HANDLE handle) {
    return LookupHandle<FileObject>(handle);
}

}  // namespace wincompat
