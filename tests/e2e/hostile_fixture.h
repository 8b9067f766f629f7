// The fixture of the tests against a hostile local user: an unprivileged
// account ("nobody", through setpriv) that owns a game directory in a test
// area of the administrator's, with a file and a directory of the
// administrator's beside it that a write through a link would reach.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "install_fixture.h"

namespace tgtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr uid_t kNobody = 65534;
inline constexpr char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";

// What a file is, as far as a write through a link could change it.
struct FileState {
    fs::file_type type;
    unsigned mode;
    std::string content;
    bool operator==(const FileState&) const = default;
};

class HostileTest : public InstallTest {
  protected:
    void SetUp() override {
        InstallTest::SetUp();
        area_ = MakeTempDirectory("tghostile.");
        // Others may pass through to the game directory, nothing more.
        ASSERT_EQ(chmod(area_.c_str(), 0711), 0);
        fs::create_directory(Game());
        ASSERT_EQ(chown(Game().c_str(), kNobody, kNobody), 0);
        // What a write through a link would reach: a file only the
        // administrator may read, and a directory of the administrator's.
        WriteFile(Area("secret"), "the administrator's own\n");
        ASSERT_EQ(chmod(Area("secret").c_str(), 0600), 0);
        fs::create_directory(Area("system"));
    }
    void TearDown() override {
        RemoveTree(area_);
        InstallTest::TearDown();
    }

    std::string Area(const std::string& name) const { return area_ + "/" + name; }
    std::string Game() const { return Area("game"); }

    // Runs `script` with sh as the unprivileged user; returns its result.
    ChildOptions AsNobody(const std::string& script) const {
        ChildOptions options;
        options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                        "-c",      script};
        return options;
    }
    void RunAsNobody(const std::string& script) {
        ChildResult result = RunChild(AsNobody(script), 60s);
        ASSERT_EQ(result.exitCode, 0) << script << "\n" << result.err;
    }

    // Everything in the test's area outside the game directory.
    std::map<std::string, FileState> Outside() const {
        std::map<std::string, FileState> states;
        for (auto it = fs::recursive_directory_iterator(area_); it != fs::end(it); ++it) {
            const std::string path = it->path().string();
            if (path == Game()) {
                it.disable_recursion_pending();
                continue;
            }
            const fs::file_status status = fs::symlink_status(it->path());
            FileState state{status.type(), static_cast<unsigned>(status.permissions()), ""};
            if (status.type() == fs::file_type::regular) state.content = ReadFile(path);
            states[path] = state;
        }
        return states;
    }

    ChildResult InstallIntoGame() { return Install({"--install-dlls=" + Game()}); }

    std::string area_;
};

}  // namespace tgtest
