// Runs the real build/bin/wincompat as a user would, one command after
// another, each with its expected exit code and output.
#pragma once

#include <string>
#include <vector>

namespace tgtest {

// One command: its arguments after "wincompat", what it reads on stdin,
// and what it must give. `err` must appear in stderr (empty: stderr empty).
struct ToolStep {
    std::vector<std::string> args;
    std::string stdinText;
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the steps in order on the machine at `root`, as the user `asUser`
// when given (through setpriv, without any group).
void RunToolSteps(const std::string& root, const std::vector<ToolStep>& steps,
                  const char* asUser = nullptr);

}  // namespace tgtest
