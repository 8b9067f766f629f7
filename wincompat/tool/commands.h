// The wincompat tool's commands. Each takes the arguments after its own name
// and returns the process exit code: 0 for success; for a failure what the
// Windows tool it follows gives (reg: 1; sc: the Windows error code);
// 2 for bad usage of the others. A request for help (-h, /?, --help or
// help first) is answered by main with the command's usage.
#pragma once

#include <string>
#include <vector>

namespace wincompat_tool {

using Arguments = std::vector<std::string>;

// The usage that each command prints when asked.
extern const char kRegUsage[];
extern const char kScUsage[];
extern const char kFirewallUsage[];
extern const char kProgramsUsage[];

int RunRegCommand(const Arguments& args);
int RunScCommand(const Arguments& args);
int RunFirewallCommand(const Arguments& args);
int RunProgramsCommand(const Arguments& args);
int RunShutdownCommand(const Arguments& args);
int RunRebootCommand(const Arguments& args);

}  // namespace wincompat_tool
