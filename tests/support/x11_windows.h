// The real windows of a program under test on the X display ($DISPLAY),
// found and driven with xdotool and xprop as a user would drive them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "child_process.h"

namespace tgtest {

// Visible top-level windows of `pid` whose window type is DIALOG (message
// boxes and dialogs; wxGTK leaves a box's caption empty, so the type is how
// they are told apart).
std::vector<unsigned long> VisibleDialogs(pid_t pid);
// Visible windows of `pid` of any type.
std::vector<unsigned long> VisibleWindows(pid_t pid);
// Focuses the window and presses `keys` (xdotool key syntax: "Return", "alt+a").
void PressKeys(unsigned long window, const std::string& keys);
// Saves a picture of the window (PNG) under build/screenshots/.
void SaveScreenshot(unsigned long window, const std::string& name);

// Runs the child to its end, dismissing every box it shows with Return.
struct BoxedRun {
    ChildResult result;
    int boxes = 0;  // the number of distinct dialogs seen and dismissed
};
BoxedRun RunDismissingBoxes(const ChildOptions& options,
                            std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace tgtest
