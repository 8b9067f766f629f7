// The real windows of a program under test on the X display ($DISPLAY),
// found and driven with xdotool and xprop as a user would drive them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"

namespace tgtest {

using Window = unsigned long;

// Visible top-level windows of `pid` whose window type is DIALOG: message
// boxes, dialogs and the wizard (wxGTK leaves a plain box's caption empty, so
// the type is how they are found).
std::vector<Window> VisibleDialogs(pid_t pid);
std::string WindowTitle(Window window);
// The title, or nothing when it cannot be read (the window has gone).
std::optional<std::string> ReadWindowTitle(Window window);
// Whether the window is still one of the program's visible dialogs.
bool IsListedDialog(Window window, pid_t pid);
// Focuses the window and presses `keys` (xdotool key syntax: "Return", "alt+a").
void PressKeys(Window window, const std::string& keys);
// Moves the pointer to (x, y) inside the window and clicks the left button.
void ClickAt(Window window, int x, int y);
// The window's position and size on the screen, as xdotool reports them.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry WindowGeometry(Window window);
// The text on the display's clipboard, as another program pastes it (xclip).
std::string ClipboardText();
// Waits (up to 10 s) until the window is drawn: a wizard's page shows, and
// the picture has stopped changing. A window that has just been mapped may
// not take keys before. Returns whether the page showed (always true for
// other windows that could be pictured).
bool WaitUntilDrawn(Window window);
// Saves a picture of the window (PNG) under build/screenshots/ once it is
// drawn (WaitUntilDrawn); returns whether it was.
bool SaveScreenshot(Window window, const std::string& name);
// True once the window is no longer mapped.
bool WindowGone(Window window);

// The wizard's windows carry this title prefix; every other dialog is a box.
bool IsWizardTitle(const std::string& title);

// A running tgsvc (or another program) and its windows.
class GuiSession {
  public:
    explicit GuiSession(const ChildOptions& options);

    // The next box not seen before (a dialog that is not the wizard), or
    // nothing once the program has ended or `limit` has passed.
    std::optional<Window> NextBox(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The wizard window, once visible.
    std::optional<Window> Wizard(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until the wizard's title equals `title`.
    bool WaitForWizardTitle(const std::string& title,
                            std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Dismisses a box with Return and waits until it has gone.
    void Dismiss(Window box);
    bool Running() { return child_.running(); }
    ChildResult Finish(std::chrono::milliseconds limit = std::chrono::seconds(30));
    pid_t pid() const { return child_.pid(); }

  private:
    Child child_;
    std::set<Window> seenBoxes_;
};

// Runs the child to its end, dismissing every box it shows with Return.
struct BoxedRun {
    ChildResult result;
    int boxes = 0;  // the number of distinct boxes seen and dismissed
};
BoxedRun RunDismissingBoxes(const ChildOptions& options,
                            std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace tgtest
