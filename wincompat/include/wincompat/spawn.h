// Starting a program as a real process: the machine's one launcher. The
// service manager starts service images with it (detached, nobody's child);
// `wincompat programs uninstall` starts an uninstaller with it and waits.
//
// A failed exec is known before SpawnProcess returns: the new process
// reports the failing step and its errno through a close-on-exec pipe.
#pragma once

#include <string>
#include <vector>

namespace wincompat {

struct SpawnRequest {
    std::string image;                     // the file that is run
    std::vector<std::string> argv;         // argv[0] included
    bool ownEnvironment = false;           // false: the caller's environment
    std::vector<std::string> environment;  // "NAME=value" entries, when ownEnvironment
    std::string workingDirectory;          // empty: the caller's; one that cannot be entered: "/"
    bool detached = false;                 // its own session, and nobody's child
    bool quietStandardFiles = false;       // stdin, stdout and stderr on /dev/null
    int handOnFd = -1;                     // given to the program as kHandOnDescriptor
};

// Where the program finds the descriptor handed on to it.
inline constexpr int kHandOnDescriptor = 3;

// kNoProgram: a detached start whose intermediate process ended without
// telling the program's pid.
enum class SpawnStep { kNone, kPrepare, kFork, kSetup, kExec, kNoProgram };

struct SpawnResult {
    int pid = 0;  // the program's process id, when it runs
    SpawnStep failed = SpawnStep::kNone;
    int error = 0;  // the errno of the failed step
};

// Every descriptor of the caller above 2 (but the hand-on one) stays behind;
// the standard signals start at their defaults, the real-time ones as the
// caller has them. A process that is not detached is the caller's child:
// the caller waits for it. One that failed before or at its exec has been
// waited for already.
SpawnResult SpawnProcess(const SpawnRequest& request);

}  // namespace wincompat
