// Internal: the permissions of what the machine layer makes. Windows has no
// umask (a new file takes what its folder grants); here every file and
// directory that the layer creates gets a fixed mode of its own, whatever the
// umask of the process that makes it: a program 0755, any other file 0644, a
// log or a private file 0600, a directory 0755.
#pragma once

#include <sys/types.h>

namespace wincompat {

inline constexpr mode_t kProgramMode = 0755;
inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kDirectoryMode = 0755;

// Creates the directory `name` inside `parent` (a descriptor, or AT_FDCWD
// with a path) with exactly `mode`: it is made private first and given
// `mode` once it is there, so it is never more open than `mode`, not even
// for a moment. Returns 0, or the errno (EEXIST when something already has
// the name; a link there is never followed).
int MakeDirectoryAt(int parent, const char* name, mode_t mode);

}  // namespace wincompat
