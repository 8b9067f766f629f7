// Expanding %NAME% references, as Windows does with the command lines that
// installers register.
#include "command_line.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "wincompat/machine.h"

extern char** environ;

namespace wincompat_tool {

std::string ExpandVariables(const std::string& text, const VariableLookup& lookup) {
    std::string expanded;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('%', at);
        if (open == std::string::npos) break;
        const size_t close = text.find('%', open + 1);
        if (close == std::string::npos) break;
        expanded.append(text, at, open - at);
        const std::string name = text.substr(open + 1, close - open - 1);
        std::optional<std::string> value;
        if (!name.empty()) value = lookup(name);
        if (value) {
            expanded += *value;
        } else {
            expanded.append(text, open, close - open + 1);
        }
        at = close + 1;
    }
    expanded.append(text, at, std::string::npos);
    return expanded;
}

std::optional<std::string> LookUpMachineVariable(const std::string& name) {
    if (const char* value = getenv(name.c_str())) return std::string(value);
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = strchr(*entry, '=');
        if (equals && static_cast<size_t>(equals - *entry) == name.size() &&
            !strncasecmp(*entry, name.c_str(), name.size())) {
            return std::string(equals + 1);
        }
    }
    if (!strcasecmp(name.c_str(), "SystemRoot") || !strcasecmp(name.c_str(), "windir")) {
        return wincompat::MachineRoot() + "/Windows";
    }
    return std::nullopt;
}

}  // namespace wincompat_tool
