// Internal: which key row a key path leads to, remembered for as long as
// the machine database does not change, so that opening a key that was
// opened before needs no transaction.
#pragma once

#include <string>
#include <vector>

#include "database.h"
#include "registry_handles.h"

namespace wincompat {

// What a look-up of `names` below `base` is remembered by.
std::string KeyPathOf(const KeyRef& base, const std::vector<std::string>& names);

// The row that `path` led to when the database had `stamp`; false when it
// was not looked up since the database last changed.
bool FindRememberedKey(const DatabaseStamp& stamp, const std::string& path, long long* id);

// Notes that `path` led to row `id` in a transaction begun after `stamp` was
// read. A stamp that differs from the one remembered so far forgets them all.
void RememberKey(const DatabaseStamp& stamp, const std::string& path, long long id);

}  // namespace wincompat
