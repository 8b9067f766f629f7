// Stand-in processes with a chosen executable name: a copy of /bin/sleep
// under that name, started in a given machine root (or in none, which is the
// default machine) and, if asked, as the unprivileged user 65534. The process
// is stopped by pid when the object goes.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "scratch_machine.h"

namespace tgtest {

// A directory of executables named as a test wants them, readable and
// runnable by every user. Removed with its contents at the end.
class ProgramCopies {
  public:
    ProgramCopies() : directory_(MakeTempDirectory("tgprograms.")) {
        chmod(directory_.c_str(), 0755);
    }
    ~ProgramCopies() { RemoveTree(directory_); }
    ProgramCopies(const ProgramCopies&) = delete;
    ProgramCopies& operator=(const ProgramCopies&) = delete;

    // The path of a copy of /bin/sleep named `name`, made on first use.
    std::string sleeper(const std::string& name) {
        const std::string path = directory_ + "/" + name;
        if (!FileExists(path)) {
            std::filesystem::copy_file("/bin/sleep", path);
            chmod(path.c_str(), 0755);
        }
        return path;
    }

  private:
    std::string directory_;
};

struct StandInOptions {
    // The machine root in WINCOMPAT_ROOT; none: the variable is removed, so
    // the process belongs to the default machine.
    std::optional<std::string> machineRoot;
    bool unprivileged = false;  // run as user and group 65534
};

inline std::string ExecutableName(pid_t pid) {
    char target[PATH_MAX] = {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) return "";
    std::string path(target);
    return path.substr(path.rfind('/') + 1);
}

// The state letter of /proc/PID/stat ('R', 'S', 'Z', ...), '?' for none.
inline char ProcessState(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

class StandInProcess {
  public:
    StandInProcess(ProgramCopies& copies, const std::string& name, const StandInOptions& options) {
        ChildOptions child;
        if (options.unprivileged) {
            child.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        child.argv.push_back(copies.sleeper(name));
        child.argv.push_back("300");
        if (options.machineRoot) {
            child.setEnv["WINCOMPAT_ROOT"] = *options.machineRoot;
        } else {
            child.unsetEnv.push_back("WINCOMPAT_ROOT");
        }
        child_ = std::make_unique<Child>(child);
        // Ready once the copy runs (after fork, and setpriv, have exec'd it)
        // and sleeps, its libraries loaded.
        started_ = WaitFor(
            [&] {
                return ExecutableName(child_->pid()) == name && ProcessState(child_->pid()) == 'S';
            },
            std::chrono::seconds(10));
    }

    bool started() const { return started_; }
    pid_t pid() const { return child_->pid(); }
    bool running() { return child_->running(); }
    // Waits until the process has ended (and reaps it).
    bool waitForEnd() {
        return WaitFor([&] { return !child_->running(); }, std::chrono::seconds(10));
    }
    void kill() {
        child_->kill(SIGKILL);
        waitForEnd();
    }

  private:
    std::unique_ptr<Child> child_;
    bool started_ = false;
};

}  // namespace tgtest
