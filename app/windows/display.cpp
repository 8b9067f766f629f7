// Whether this run has a display to show its windows on, on Windows: the
// process's window station is the interactive one (a service's is not), and
// a window can be made there (under Wine without an X server none can).
#include <windows.h>

#include "app/windowless_run.h"

const char kNoDisplayReason[] = "no window can be made on this desktop";

namespace {

bool StationIsInteractive() {
    USEROBJECTFLAGS flags = {};
    HWINSTA station = GetProcessWindowStation();
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
        return true;  // cannot tell: the window below decides
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// A hidden window of a system class, made and destroyed at once.
bool WindowCanBeMade() {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) return false;
    DestroyWindow(window);
    return true;
}

}  // namespace

bool DisplayNamed() {
    return StationIsInteractive() && WindowCanBeMade();
}
