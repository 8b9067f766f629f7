// How the registry compares key and value names, for the wincompat tool's
// own look-ups among names it has listed. This header is wincompat's own and
// the tool's, not the product's.
#pragma once

#include <string_view>

namespace wincompat {

// True when the registry takes the two UTF-8 names as one: equal after
// simple case folding over all of Unicode ("Ünïcödé" and "üNÏCÖDÉ").
bool SameRegistryName(std::string_view a, std::string_view b);

}  // namespace wincompat
