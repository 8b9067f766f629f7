// Reads what a player sees first in a text area of another program's window:
// the line at the top of the first edit or rich-text area of the top-level
// window with the given title, as the area itself answers (the index of its
// first visible line, then that line's text), for the wizard test under Wine.
//   first_visible_line.exe TITLE
// Exit 0 with the line (without its end) on stdout; 1 when there is no such
// window or area; 2 on a bad call.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

BOOL CALLBACK FindTextArea(HWND child, LPARAM found) {
    char name[64] = "";
    GetClassNameA(child, name, sizeof name);
    if (_strnicmp(name, "RichEdit", 8) != 0 && _stricmp(name, "Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_visible_line TITLE\n");
        return 2;
    }
    HWND window = FindWindowA(nullptr, argv[1]);
    HWND area = nullptr;
    if (window) EnumChildWindows(window, FindTextArea, reinterpret_cast<LPARAM>(&area));
    if (!area) {
        std::fprintf(stderr, "no text area in a window titled \"%s\"\n", argv[1]);
        return 1;
    }
    const LRESULT line = SendMessageA(area, EM_GETFIRSTVISIBLELINE, 0, 0);
    // EM_GETLINE takes the buffer's size in its first word.
    char text[1024] = {};
    *reinterpret_cast<WORD*>(text) = sizeof text - 1;
    const LRESULT length =
        SendMessageA(area, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
    std::string shown(text, static_cast<size_t>(length > 0 ? length : 0));
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
    std::printf("%s\n", shown.c_str());
    return 0;
}
