#include "x11_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace tgtest {
namespace {

// The command's standard output; `status` gets its exit status. Every
// command is bounded in time: a window id can be reused by the command's own
// connection once the window has gone, and `import` then waits for good.
std::string Capture(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen(("timeout 20 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int result = pclose(pipe);
    if (status) *status = result;
    return output;
}

std::vector<Window> ParseWindowIds(const std::string& text) {
    std::vector<Window> ids;
    std::istringstream lines(text);
    Window id;
    while (lines >> id) ids.push_back(id);
    return ids;
}

bool IsDialog(Window window) {
    return Capture("xprop -id " + std::to_string(window) + " _NET_WM_WINDOW_TYPE")
               .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
}

std::chrono::steady_clock::time_point Deadline(std::chrono::milliseconds limit) {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(static_cast<long long>(limit.count() * TimeScale()));
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

std::vector<Window> VisibleDialogs(pid_t pid) {
    std::vector<Window> dialogs;
    // --all: a window must meet every condition (xdotool's default is any),
    // so that windows of other programs on the display never count.
    for (Window window : ParseWindowIds(Capture("xdotool search --all --onlyvisible --pid " +
                                                std::to_string(pid) + " --name ''"))) {
        if (IsDialog(window)) dialogs.push_back(window);
    }
    return dialogs;
}

std::optional<std::string> ReadWindowTitle(Window window) {
    int status = 0;
    std::string title = Capture("xdotool getwindowname " + std::to_string(window), &status);
    if (status != 0) return std::nullopt;
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

std::string WindowTitle(Window window) {
    return ReadWindowTitle(window).value_or("");
}

bool IsListedDialog(Window window, pid_t pid) {
    const std::vector<Window> dialogs = VisibleDialogs(pid);
    return std::find(dialogs.begin(), dialogs.end(), window) != dialogs.end();
}

bool IsWizardTitle(const std::string& title) {
    return title.rfind("Tessaguard Service Setup", 0) == 0;
}

void PressKeys(Window window, const std::string& keys) {
    Capture("xdotool windowfocus --sync " + std::to_string(window) + " key --clearmodifiers " +
            keys);
}

void ClickAt(Window window, int x, int y) {
    Capture("xdotool mousemove --sync --window " + std::to_string(window) + " " +
            std::to_string(x) + " " + std::to_string(y) + " click 1");
}

Geometry WindowGeometry(Window window) {
    // "X=..", "Y=..", "WIDTH=..", "HEIGHT=.." lines.
    std::istringstream lines(
        Capture("xdotool getwindowgeometry --shell " + std::to_string(window)));
    Geometry geometry;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

std::string ClipboardText() {
    return Capture("xclip -o -selection clipboard");
}

bool WindowGone(Window window) {
    return Capture("xwininfo -id " + std::to_string(window)).find("IsViewable") ==
           std::string::npos;
}

namespace {

// A picture of the window as raw RGB (PPM with 8-bit samples); empty when
// it could not be taken.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    bool operator==(const Picture&) const = default;
};

Picture TakePicture(Window window) {
    const std::string bytes =
        Capture("import -window " + std::to_string(window) + " -depth 8 ppm:-");
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    Picture picture;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" ||
        maximum != 255) {
        return {};
    }
    in.get();  // the one white space before the samples
    picture.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) return {};
    return picture;
}

// Whether a wizard's page shows in the picture: the wizard paints its
// bitmap and buttons first, and until the page is drawn the part right of
// the bitmap above the buttons holds no more than a colour or two.
bool PageDrawn(const Picture& picture) {
    std::set<std::string> colours;
    for (int y = 0; y < picture.height * 2 / 5; ++y) {
        for (int x = picture.width * 3 / 20; x < picture.width; ++x) {
            colours.insert(picture.rgb.substr((static_cast<size_t>(y) * picture.width + x) * 3, 3));
            if (colours.size() > 8) return true;
        }
    }
    return false;
}

}  // namespace

bool WaitUntilDrawn(Window window) {
    // The last text and the buttons' new states are painted after the
    // events that changed them, and a wizard shows its bitmap and buttons
    // before its page: wait until a wizard's page shows and two pictures in
    // a row agree.
    const bool wizard = IsWizardTitle(WindowTitle(window));
    Picture previous;
    bool drawn = false;
    WaitFor(
        [&] {
            Picture picture = TakePicture(window);
            drawn = !picture.rgb.empty() && (!wizard || PageDrawn(picture));
            const bool settled = drawn && picture == previous;
            previous = std::move(picture);
            return settled;
        },
        std::chrono::seconds(10));
    return drawn;
}

bool SaveScreenshot(Window window, const std::string& name) {
    const bool drawn = WaitUntilDrawn(window);
    const std::string directory = std::string(TG_BUILD_DIR) + "/screenshots";
    std::filesystem::create_directories(directory);
    Capture("import -window " + std::to_string(window) + " " + directory + "/" + name + ".png");
    return drawn;
}

GuiSession::GuiSession(const ChildOptions& options) : child_(options) {}

std::optional<Window> GuiSession::NextBox(std::chrono::milliseconds limit) {
    const auto deadline = Deadline(limit);
    while (child_.running() && std::chrono::steady_clock::now() < deadline) {
        for (Window window : VisibleDialogs(child_.pid())) {
            if (seenBoxes_.count(window)) continue;
            // A window listed just before it went (the wizard at the end of
            // a run) has no title to read: it is no box. A box's title is
            // empty but readable, and it is still listed afterwards.
            const std::optional<std::string> title = ReadWindowTitle(window);
            if (!title || IsWizardTitle(*title)) continue;
            if (!IsListedDialog(window, child_.pid())) continue;
            seenBoxes_.insert(window);
            return window;
        }
        Pause();
    }
    return std::nullopt;
}

std::optional<Window> GuiSession::Wizard(std::chrono::milliseconds limit) {
    const auto deadline = Deadline(limit);
    while (child_.running() && std::chrono::steady_clock::now() < deadline) {
        for (Window window : VisibleDialogs(child_.pid())) {
            if (IsWizardTitle(WindowTitle(window))) return window;
        }
        Pause();
    }
    return std::nullopt;
}

bool GuiSession::WaitForWizardTitle(const std::string& title, std::chrono::milliseconds limit) {
    return WaitFor(
        [&] {
            std::optional<Window> wizard = Wizard(std::chrono::milliseconds(1));
            return wizard && WindowTitle(*wizard) == title;
        },
        limit);
}

void GuiSession::Dismiss(Window box) {
    // A box that has just been mapped may not take keys yet: press again
    // until it has gone.
    const auto deadline = Deadline(std::chrono::seconds(10));
    while (!WindowGone(box) && std::chrono::steady_clock::now() < deadline) {
        PressKeys(box, "Return");
        WaitFor([&] { return WindowGone(box); }, std::chrono::milliseconds(500));
    }
}

ChildResult GuiSession::Finish(std::chrono::milliseconds limit) {
    return child_.wait(limit);
}

BoxedRun RunDismissingBoxes(const ChildOptions& options, std::chrono::milliseconds limit) {
    BoxedRun run;
    GuiSession session(options);
    const auto deadline = Deadline(limit);
    while (session.Running() && std::chrono::steady_clock::now() < deadline) {
        std::optional<Window> box = session.NextBox(std::chrono::milliseconds(200));
        if (!box) continue;
        ++run.boxes;
        session.Dismiss(*box);
    }
    run.result = session.Finish(std::chrono::milliseconds(1));
    return run;
}

}  // namespace tgtest
