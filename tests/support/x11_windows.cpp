#include "x11_windows.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace tgtest {
namespace {

std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::vector<unsigned long> ParseWindowIds(const std::string& text) {
    std::vector<unsigned long> ids;
    std::istringstream lines(text);
    unsigned long id;
    while (lines >> id) ids.push_back(id);
    return ids;
}

bool IsDialog(unsigned long window) {
    return Capture("xprop -id " + std::to_string(window) + " _NET_WM_WINDOW_TYPE")
               .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
}

}  // namespace

std::vector<unsigned long> VisibleWindows(pid_t pid) {
    return ParseWindowIds(
        Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name ''"));
}

std::vector<unsigned long> VisibleDialogs(pid_t pid) {
    std::vector<unsigned long> dialogs;
    for (unsigned long window : VisibleWindows(pid)) {
        if (IsDialog(window)) dialogs.push_back(window);
    }
    return dialogs;
}

void PressKeys(unsigned long window, const std::string& keys) {
    const std::string id = std::to_string(window);
    Capture("xdotool windowfocus --sync " + id + " key --clearmodifiers " + keys);
}

void SaveScreenshot(unsigned long window, const std::string& name) {
    const std::string directory = std::string(TG_BUILD_DIR) + "/screenshots";
    std::filesystem::create_directories(directory);
    Capture("import -window " + std::to_string(window) + " " + directory + "/" + name + ".png");
}

BoxedRun RunDismissingBoxes(const ChildOptions& options, std::chrono::milliseconds limit) {
    BoxedRun run;
    Child child(options);
    std::set<unsigned long> seen;
    const auto deadline = std::chrono::steady_clock::now() + limit * TimeScale();
    while (child.running() && std::chrono::steady_clock::now() < deadline) {
        for (unsigned long box : VisibleDialogs(child.pid())) {
            seen.insert(box);
            PressKeys(box, "Return");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.boxes = static_cast<int>(seen.size());
    run.result = child.wait(std::chrono::milliseconds(1));
    return run;
}

}  // namespace tgtest
