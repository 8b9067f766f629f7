// Key paths and names of the registry: folding for case-blind look-ups and
// splitting a subkey path into its names.
#include "registry_paths.h"

#include "wincompat/errors.h"

namespace wincompat {

std::string FoldName(std::string_view name) {
    std::string folded(name);
    // Only ASCII letters fold: other bytes belong to UTF-8 sequences and are
    // compared as they are.
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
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

}  // namespace wincompat
