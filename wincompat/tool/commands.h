// The wincompat tool's commands. Each takes the arguments after its own name
// and returns the process exit code (0 success, 1 failure, 2 bad usage).
#pragma once

#include <string>
#include <vector>

namespace wincompat_tool {

using Arguments = std::vector<std::string>;

int RunRegCommand(const Arguments& args);
int RunScCommand(const Arguments& args);
int RunFirewallCommand(const Arguments& args);
int RunProgramsCommand(const Arguments& args);
int RunShutdownCommand(const Arguments& args);
int RunRebootCommand(const Arguments& args);

}  // namespace wincompat_tool
