// Internal: key paths and names of the registry. Names compare without
// regard to case but keep the case they were created with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wincompat/types.h"

namespace wincompat {

// The lower-case form of a key or value name, the form that look-ups compare.
std::string FoldName(std::string_view name);

// Splits a subkey path such as "SOFTWARE\Brightfold\TessSvcA" into its
// names. Null or empty gives no names (the key itself). Trailing backslashes
// are accepted, as Windows does; a leading one, or an empty name between two
// backslashes, gives ERROR_BAD_PATHNAME.
DWORD SplitKeyPath(LPCSTR path, std::vector<std::string>* names);

}  // namespace wincompat
