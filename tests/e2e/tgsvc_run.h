// Running the real build/bin/tgsvc in a test's own machine root and HOME.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_machine.h"

namespace tgtest {

inline ChildOptions TgsvcOptions(const ScratchMachine& machine,
                                 const std::vector<std::string>& args) {
    ChildOptions options;
    options.argv = {BinPath("tgsvc")};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    // Runs that end through exit() leave wx's objects behind on purpose.
    // The program writes nothing to HOME (its test copies go to the
    // machine's application-data folder); HOME is the machine root only so
    // that whatever the GUI toolkit keeps there goes with the machine.
    options.setEnv = {{"WINCOMPAT_ROOT", machine.root()},
                      {"HOME", machine.root()},
                      {"ASAN_OPTIONS", "detect_leaks=0"}};
    return options;
}

// The same, as the unprivileged user "nobody".
inline ChildOptions TgsvcOptionsAsNobody(const ScratchMachine& machine,
                                         const std::vector<std::string>& args) {
    ChildOptions options = TgsvcOptions(machine, args);
    options.argv.insert(options.argv.begin(),
                        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return options;
}

// The wincompat tool with `args`, in the machine root.
inline ChildOptions WincompatToolOptions(const ScratchMachine& machine,
                                         const std::vector<std::string>& args) {
    ChildOptions options;
    options.argv = {BinPath("wincompat")};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.setEnv = {{"WINCOMPAT_ROOT", machine.root()}};
    return options;
}

inline std::string LogPath(const ScratchMachine& machine) {
    return machine.systemDirectory() + "/LogFiles/Tessaguard/tgsvc.log";
}

}  // namespace tgtest
