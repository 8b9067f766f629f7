// Internal: what the POSIX ACLs of a file or directory (the extended
// attributes system.posix_acl_access and system.posix_acl_default) let other
// users do, for the "can others change this" checks.
#pragma once

#include <sys/stat.h>

namespace wincompat {

// Whether the ACL of `path` (not a link; `st` is its lstat) lets anyone but
// the administrator write: a named user other than root, the owning group
// when it is not root's, or a named group other than root's, each within the
// ACL's mask, or others. With `inherited` the default ACL of a directory,
// which whatever is made inside it takes, counts as well. An ACL that cannot
// be read counts as letting others write; a file system without ACLs has
// only the mode.
bool AclLetsOthersWrite(const char* path, const struct stat& st, bool inherited);

}  // namespace wincompat
