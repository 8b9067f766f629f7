// Internal: key paths and names of the registry. Names compare without
// regard to case, over all of Unicode, but keep the case they were created
// with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "wincompat/types.h"

namespace wincompat {

// Windows' limits, in UTF-16 units: one name of a key path, and a value name.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// The form that look-ups compare: each character of the UTF-8 name simply
// case-folded ("Ünïcödé" and "üNÏCÖDÉ" give the same). Bytes that are not
// UTF-8 are kept as they are.
std::string FoldName(std::string_view name);

// The length of a UTF-8 name as Windows counts it: UTF-16 units.
size_t NameLength(std::string_view name);

// Splits a subkey path such as "SOFTWARE\Brightfold\TessSvcA" into its
// names. Null or empty gives no names (the key itself). Trailing backslashes
// are accepted, as Windows does; a leading one, or an empty name between two
// backslashes, gives ERROR_BAD_PATHNAME.
DWORD SplitKeyPath(LPCSTR path, std::vector<std::string>* names);

// ERROR_INVALID_PARAMETER, as RegCreateKeyEx and RegSetValueEx give, when a
// key name is longer than kMaxKeyNameLength or a value name longer than
// kMaxValueNameLength.
DWORD CheckKeyNames(const std::vector<std::string>& names);
DWORD CheckValueName(LPCSTR name);

}  // namespace wincompat
