#include "tool_steps.h"

#include <gtest/gtest.h>

#include <chrono>

#include "child_process.h"

namespace tgtest {

void RunToolSteps(const std::string& root, const std::vector<ToolStep>& steps, const char* asUser) {
    for (const ToolStep& step : steps) {
        std::string shown;
        for (const std::string& arg : step.args) shown += arg + " ";
        SCOPED_TRACE(shown);
        ChildOptions options;
        if (asUser) {
            options.argv = {"setpriv", std::string("--reuid=") + asUser,
                            std::string("--regid=") + asUser, "--clear-groups"};
        }
        options.argv.push_back(BinPath("wincompat"));
        options.argv.insert(options.argv.end(), step.args.begin(), step.args.end());
        options.setEnv["WINCOMPAT_ROOT"] = root;
        options.stdinText = step.stdinText;
        ChildResult result = RunChild(options, std::chrono::seconds(30));
        EXPECT_EQ(result.exitCode, step.exitCode) << result.err;
        EXPECT_EQ(result.out, step.out);
        if (step.err.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(step.err), std::string::npos) << result.err;
        }
    }
}

}  // namespace tgtest
