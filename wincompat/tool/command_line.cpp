// Expanding %NAME% references and splitting a command line, as Windows does
// with the command lines that installers register.
#include "command_line.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "wincompat/machine.h"

extern char** environ;

namespace wincompat_tool {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(const std::string& line, size_t at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

// One argument starting at `at` (not a blank); returns where it ended.
size_t ReadArgument(const std::string& line, size_t at, std::string* argument) {
    bool quoted = false;
    while (at < line.size()) {
        const char c = line[at];
        if (c == '\\') {
            size_t backslashes = 0;
            while (at < line.size() && line[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == '"') {
                argument->append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    argument->push_back('"');
                    ++at;
                }
                // With an even count the quote groups: the next round takes it.
            } else {
                argument->append(backslashes, '\\');
            }
        } else if (c == '"') {
            if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                argument->push_back('"');
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
        } else if (IsBlank(c) && !quoted) {
            break;
        } else {
            argument->push_back(c);
            ++at;
        }
    }
    return at;
}

}  // namespace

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

SplitLine SplitCommandLine(const std::string& line) {
    SplitLine split;
    size_t at = SkipBlanks(line, 0);
    if (at < line.size() && line[at] == '"') {
        const size_t close = line.find('"', at + 1);
        const size_t end = close == std::string::npos ? line.size() : close;
        split.program = line.substr(at + 1, end - at - 1);
        at = close == std::string::npos ? line.size() : close + 1;
    } else {
        const size_t start = at;
        while (at < line.size() && !IsBlank(line[at])) ++at;
        split.program = line.substr(start, at - start);
    }
    for (at = SkipBlanks(line, at); at < line.size(); at = SkipBlanks(line, at)) {
        std::string argument;
        at = ReadArgument(line, at, &argument);
        split.arguments.push_back(std::move(argument));
    }
    return split;
}

}  // namespace wincompat_tool
