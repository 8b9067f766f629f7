// The progress text area that both progress pages show: rich, multi-line,
// read-only, 400 x 290 at (10, 10) in the 430 x 300 page area.
#pragma once

class wxTextCtrl;
class wxWindow;

wxTextCtrl* CreateProgressText(wxWindow* page);
