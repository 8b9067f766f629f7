// The program's error boxes: a message box with the caption "Message", an OK
// button, centred, without a parent. A run that shows nothing ("no-display")
// shows none of them; the callers' results and texts stay the same.
#pragma once

#include <wx/string.h>

// Set once at start-up from the run options; boxes are shown by default.
void SetErrorBoxesShown(bool shown);
bool ErrorBoxesShown();

// Shows `text` in an error box; when boxes are off, hands it to the sink
// below instead.
void ShowErrorBox(const wxString& text);

// Where the texts of suppressed boxes go (the program puts them into its
// log); none at first.
void SetSuppressedBoxSink(void (*sink)(const wxString& text));
