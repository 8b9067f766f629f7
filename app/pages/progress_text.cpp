// The progress text area of the progress pages.
#include "app/pages/progress_text.h"

#include <wx/textctrl.h>

wxTextCtrl* CreateProgressText(wxWindow* page) {
    return new wxTextCtrl(page, wxID_ANY, "", wxPoint(10, 10), wxSize(400, 290),
                          wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
}
