// Command lines as Windows takes them from the registry: %NAME% references
// expanded as REG_EXPAND_SZ data is expanded, and the line split into the
// program and its arguments as a started program sees them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wincompat_tool {

// The value of a variable, or nothing when it is not defined.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Replaces every %NAME% whose NAME `lookup` knows by its value. An unknown
// reference stays as written, percent signs included, and scanning goes on
// after its closing percent sign; a percent sign without a closing one
// stays as it is.
std::string ExpandVariables(const std::string& text, const VariableLookup& lookup);

// The process environment (names compared without regard to case, an exact
// match first), then SystemRoot and windir as the machine's Windows
// directory, as a Windows environment always has them.
std::optional<std::string> LookUpMachineVariable(const std::string& name);

struct SplitLine {
    std::string program;
    std::vector<std::string> arguments;
};

// The program is the leading double-quoted text (blanks included, up to the
// next double quote or the end) or else everything up to the first blank
// (space or tab); leading blanks are skipped. The arguments follow the
// rules of the C runtime: blanks separate them, double quotes group (and
// can sit inside an argument), "" inside quotes is one literal quote,
// 2n backslashes before a quote give n backslashes and the quote groups,
// 2n+1 give n backslashes and a literal quote, other backslashes are
// literal. "" alone is an empty argument.
SplitLine SplitCommandLine(const std::string& line);

}  // namespace wincompat_tool
