// What POSIX ACLs let other users do (see acl_check.h), read with libacl.
#include "acl_check.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>

namespace wincompat {
namespace {

// An ACL freed at the end of its scope.
class AclHolder {
  public:
    explicit AclHolder(acl_t acl) : acl_(acl) {}
    ~AclHolder() {
        if (acl_) acl_free(acl_);
    }
    AclHolder(const AclHolder&) = delete;
    AclHolder& operator=(const AclHolder&) = delete;
    acl_t get() const { return acl_; }

  private:
    acl_t acl_;
};

enum class Reading { Read, NotSupported, Failed };

// The entry's id (a uid or gid), or -1 when it has none or it cannot be had.
long QualifierOf(acl_entry_t entry) {
    void* qualifier = acl_get_qualifier(entry);
    if (!qualifier) return -1;
    const long id = static_cast<long>(*static_cast<id_t*>(qualifier));
    acl_free(qualifier);
    return id;
}

// Whether an entry names someone other than the administrator: `st`'s group
// for the owning group entry, its own id for a named one.
bool NamesOthers(acl_tag_t tag, acl_entry_t entry, const struct stat& st) {
    switch (tag) {
        case ACL_USER_OBJ:
            return st.st_uid != 0;
        case ACL_GROUP_OBJ:
            return st.st_gid != 0;
        case ACL_USER:
        case ACL_GROUP:
            return QualifierOf(entry) != 0;
        case ACL_OTHER:
            return true;
        default:  // the mask grants nothing itself
            return false;
    }
}

// Whether one ACL grants others write: `*lets` set on success.
Reading Grants(acl_t acl, const struct stat& st, bool* lets) {
    bool othersWrite = false;  // before the mask
    bool maskedWrite = false;  // an entry the mask limits (named or the owning group)
    bool maskWrite = true;     // no mask: nothing is limited
    acl_entry_t entry;
    for (int got = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); got == 1;
         got = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0) {
            return Reading::Failed;
        }
        const int write = acl_get_perm(permissions, ACL_WRITE);
        if (write < 0) return Reading::Failed;
        if (tag == ACL_MASK) {
            maskWrite = write == 1;
            continue;
        }
        if (write != 1 || !NamesOthers(tag, entry, st)) continue;
        if (tag == ACL_USER_OBJ || tag == ACL_OTHER) {
            othersWrite = true;
        } else {
            maskedWrite = true;
        }
    }
    *lets = othersWrite || (maskedWrite && maskWrite);
    return Reading::Read;
}

Reading ReadAndGrant(const char* path, acl_type_t type, const struct stat& st, bool* lets) {
    AclHolder acl(acl_get_file(path, type));
    if (!acl.get())
        return errno == ENOTSUP || errno == ENOSYS ? Reading::NotSupported : Reading::Failed;
    return Grants(acl.get(), st, lets);
}

}  // namespace

bool AclLetsOthersWrite(const char* path, const struct stat& st, bool inherited) {
    bool lets = false;
    const Reading access = ReadAndGrant(path, ACL_TYPE_ACCESS, st, &lets);
    if (access == Reading::Failed || lets) return true;
    if (access == Reading::NotSupported || !inherited || !S_ISDIR(st.st_mode)) return false;
    return ReadAndGrant(path, ACL_TYPE_DEFAULT, st, &lets) == Reading::Failed || lets;
}

}  // namespace wincompat
