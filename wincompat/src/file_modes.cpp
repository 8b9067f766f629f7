// Fixed modes for what the machine layer makes (see file_modes.h).
#include "file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "unique_fd.h"

namespace wincompat {
namespace {

// Every program of a machine (the setup program, its services, the tool)
// makes its files as Windows would, the same for whoever starts it: the
// file-creation mask is set once, when the layer is loaded, never inherited
// from the caller's shell. Files that a program makes through the C library
// or the GUI toolkit (the setup log, its folders) are then 0644 and 0755
// under any umask; the layer's own calls set their modes explicitly besides.
__attribute__((constructor)) void SetFileCreationMask() {
    umask(022);
}

}  // namespace

int MakeDirectoryAt(int parent, const char* name, mode_t mode) {
    if (mkdirat(parent, name, 0700) != 0) return errno;
    UniqueFd made(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made) return errno;
    return fchmod(made.get(), mode) == 0 ? 0 : errno;
}

}  // namespace wincompat
