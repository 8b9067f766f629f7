// Command lines as Windows takes them from the registry: %NAME% references
// expanded as REG_EXPAND_SZ data is expanded; the line is then split by the
// machine's own splitter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wincompat/command_line.h"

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

// The split is the machine's own (the service manager reads image paths
// with it too).
using wincompat::SplitCommandLine;
using wincompat::SplitLine;

}  // namespace wincompat_tool
