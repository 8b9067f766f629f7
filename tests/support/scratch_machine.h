// A fresh machine root in a temporary directory for one test: sets
// WINCOMPAT_ROOT, makes wincompat read it again, and removes the tree at the
// end (after stopping nothing: tests stop what they start, by pid).
#pragma once

#include <string>

namespace tgtest {

class ScratchMachine {
  public:
    ScratchMachine();
    ~ScratchMachine();
    ScratchMachine(const ScratchMachine&) = delete;
    ScratchMachine& operator=(const ScratchMachine&) = delete;

    const std::string& root() const { return root_; }
    std::string systemDirectory() const { return root_ + "/Windows/System32"; }

  private:
    std::string root_;
    std::string previousRoot_;
    bool hadPreviousRoot_ = false;
};

// A fresh empty directory under the temporary directory, removed by the caller.
std::string MakeTempDirectory(const char* prefix);
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace tgtest
