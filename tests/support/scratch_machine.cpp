/*
 * Gives a test its own machine root by pointing WINCOMPAT_ROOT at a new directory, and supplies
 * the small file helpers that the other test support uses. The environment variable is shared by
 * the whole process, so ScratchMachine objects must be nested, each restoring the value that it
 * found.
 */
#include "scratch_machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wincompat/machine.h"

namespace tgtest {

std::string MakeTempDirectory(const char* prefix) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    // The error_code overload keeps removal failures from throwing, which matters because
    // destructors call this.
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

ScratchMachine::ScratchMachine() {
    const char* previous = getenv("WINCOMPAT_ROOT");
    hadPreviousRoot_ = previous != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv.
    if (previous) previousRoot_ = previous;
    root_ = MakeTempDirectory("tgmachine.");
    // Let an unprivileged test process look into the machine, as any user
    // can look into a Windows tree.
    std::filesystem::permissions(
        root_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                   std::filesystem::perms::others_exec);
    setenv("WINCOMPAT_ROOT", root_.c_str(), 1);
    // Must follow setenv, so that the new root is the one read.
    wincompat::ResetMachine();
}

ScratchMachine::~ScratchMachine() {
    wincompat::ResetMachine();
    if (hadPreviousRoot_) {
        setenv("WINCOMPAT_ROOT", previousRoot_.c_str(), 1);
    } else {
        unsetenv("WINCOMPAT_ROOT");
    }
    RemoveTree(root_);
}

}  // namespace tgtest
