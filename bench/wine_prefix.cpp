// The Windows column of the benchmarks: finding the Windows programs, and
// Wine prefixes of the bench's own.
#include "wine_prefix.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "spawn.h"

namespace {

namespace fs = std::filesystem;

const char kBinOption[] = "--windows-bin=";

std::string Setting(const char* name, const char* fallback) {
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

// The same programs as scripts/lib/wine.sh uses.
std::string Wine() {
    return Setting("TG_WINE", "/usr/lib/wine/wine64");
}
std::string WineServer() {
    return Setting("TG_WINESERVER", "/usr/lib/wine/wineserver");
}

// The variables that make Wine use this prefix: no debug channels (unless
// set), and no .NET or HTML engine, so that the first start asks for no
// download. HOME is the prefix's directory: what Wine writes there (menu
// entries) goes away with the prefix, whatever HOME the bench was given.
std::vector<std::string> PrefixEnvironment(const std::string& dir,
                                           const std::vector<std::string>& more) {
    std::vector<std::string> set = {"WINEPREFIX=" + dir + "/prefix", "HOME=" + dir,
                                    "WINEDEBUG=" + Setting("WINEDEBUG", "-all"),
                                    "WINEDLLOVERRIDES=mscoree,mshtml="};
    set.insert(set.end(), more.begin(), more.end());
    return set;
}

}  // namespace

WindowsColumn FindWindowsColumn(const std::string& linuxBin, std::vector<std::string>* args,
                                const std::vector<std::string>& programs) {
    WindowsColumn column;
    column.bin = (fs::path(linuxBin) / "../../build-windows/bin").lexically_normal().string();
    std::vector<std::string> rest;
    for (const std::string& arg : *args) {
        if (arg.rfind(kBinOption, 0) == 0) {
            column.bin = arg.substr(sizeof kBinOption - 1);
        } else {
            rest.push_back(arg);
        }
    }
    *args = rest;
    for (const std::string& program : programs) {
        if (!fs::is_regular_file(fs::path(column.bin) / program)) {
            column.skipReason = "no " + program + " in " + column.bin +
                                " (scripts/build-windows makes it; " + kBinOption +
                                "DIR names another)";
            return column;
        }
    }
    if (access(Wine().c_str(), X_OK) != 0 || access(WineServer().c_str(), X_OK) != 0) {
        column.skipReason = "Wine is not installed (" + Wine() + ", " + WineServer() + ")";
    }
    return column;
}

std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + fs::absolute(path).lexically_normal().string();
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

WinePrefix::~WinePrefix() {
    if (dir_.empty()) return;
    const std::vector<std::string> env = EnvironmentWith(PrefixEnvironment(dir_, {}));
    SpawnAndWait({WineServer(), "-k"}, env, "/dev/null", "/dev/null");
    SpawnAndWait({"timeout", "60", WineServer(), "-w"}, env, "/dev/null", "/dev/null");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

bool WinePrefix::Make(const char* name) {
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return false;
    }
    dir_ = pattern;
    const std::vector<std::string> env =
        EnvironmentWith(PrefixEnvironment(dir_, {}), {"DISPLAY", "WAYLAND_DISPLAY"});
    const std::string bootLog = dir_ + "/wineboot.log";
    if (SpawnAndWait({"timeout", "300", Wine(), "wineboot", "--init"}, env, bootLog, bootLog) !=
        0) {
        std::cerr << "Wine could not make a prefix:\n" << std::ifstream(bootLog).rdbuf();
        return false;
    }
    // The first start's own processes end first (until then the service
    // database is locked); then the server stays between one program and the
    // next, with the services it runs, for up to 2 minutes after the last.
    SpawnAndWait({"timeout", "120", WineServer(), "-w"}, env);
    SpawnAndWait({WineServer(), "-p120"}, env);
    return true;
}

int WinePrefix::Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    bool display, const std::string& stdoutPath,
                    const std::string& stderrPath) const {
    std::vector<std::string> argv = {Wine()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> drop;
    if (!display) drop = {"DISPLAY", "WAYLAND_DISPLAY"};
    return SpawnAndWait(argv, EnvironmentWith(PrefixEnvironment(dir_, env), drop), stdoutPath,
                        stderrPath);
}

std::string WinePrefix::SystemDir() const {
    return dir_ + "/prefix/drive_c/windows/system32";
}
