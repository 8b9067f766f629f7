// Key paths and names of the registry: folding for case-blind look-ups,
// name lengths as Windows counts them, and splitting a subkey path into its
// names.
#include "registry_paths.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "wincompat/errors.h"
#include "wincompat/registry_names.h"

namespace wincompat {

std::string FoldName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const int32_t length = static_cast<int32_t>(name.size());
    int32_t at = 0;
    while (at < length) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {  // not UTF-8: the bytes compare as they are
            folded.append(name.substr(start, at - start));
            continue;
        }
        // Simple folding keeps one character for one, so "Straße" and
        // "STRASSE" stay two names, as they are on Windows.
        const UChar32 lower = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        uint8_t out[U8_MAX_LENGTH];
        int32_t written = 0;
        U8_APPEND_UNSAFE(out, written, lower);
        folded.append(reinterpret_cast<const char*>(out), static_cast<size_t>(written));
    }
    return folded;
}

bool SameRegistryName(std::string_view a, std::string_view b) {
    return FoldName(a) == FoldName(b);
}

size_t NameLength(std::string_view name) {
    size_t units = 0;
    for (const char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c & 0xC0) != 0x80) ++units;  // a lead byte (or a stray one)
        if ((c & 0xF8) == 0xF0) ++units;  // four bytes: a surrogate pair
    }
    return units;
}

DWORD SplitKeyPath(LPCSTR path, std::vector<std::string>* names) {
    names->clear();
    if (!path || !*path) return ERROR_SUCCESS;
    std::string_view rest(path);
    if (rest.front() == '\\') return ERROR_BAD_PATHNAME;
    while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        std::string_view name = rest.substr(0, slash);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        names->emplace_back(name);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return ERROR_SUCCESS;
}

DWORD CheckKeyNames(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (NameLength(name) > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

DWORD CheckValueName(LPCSTR name) {
    if (name && NameLength(name) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

}  // namespace wincompat
