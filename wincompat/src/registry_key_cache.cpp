// The key paths that this process looked up, with the key rows that they
// led to. Any commit to the machine database, by any process, changes its
// stamp and so forgets them: a key deleted and made again by another
// program is never opened through its old row.
#include "registry_key_cache.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

namespace wincompat {
namespace {

// A machine's programs open a few dozen keys; a process that walks the
// whole registry starts over rather than growing without bound.
constexpr size_t kMaxRemembered = 512;

std::mutex cacheMutex;
DatabaseStamp cacheStamp;                         // guarded by cacheMutex
std::unordered_map<std::string, long long> rows;  // guarded by cacheMutex

}  // namespace

std::string KeyPathOf(const KeyRef& base, const std::vector<std::string>& names) {
    // A hive's root row is the current user's for HKEY_CURRENT_USER.
    std::string path = base.id != kHiveRootId            ? std::to_string(base.id)
                       : base.hive == HKEY_LOCAL_MACHINE ? std::string("HKLM")
                                                         : "HKCU\\" + std::to_string(geteuid());
    // Names as given: another spelling of the same path is another entry.
    for (const std::string& name : names) path.append("\\").append(name);
    return path;
}

bool FindRememberedKey(const DatabaseStamp& stamp, const std::string& path, long long* id) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (!(stamp == cacheStamp)) return false;
    auto found = rows.find(path);
    if (found == rows.end()) return false;
    *id = found->second;
    return true;
}

void RememberKey(const DatabaseStamp& stamp, const std::string& path, long long id) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (!(stamp == cacheStamp) || rows.size() >= kMaxRemembered) {
        rows.clear();
        cacheStamp = stamp;
    }
    rows[path] = id;
}

}  // namespace wincompat
