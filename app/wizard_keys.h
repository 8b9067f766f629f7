// The keys of the wizard's own buttons (Back, Next, Finish, Cancel) from
// anywhere in the wizard.
#pragma once

#include <wx/wizard.h>

// On Windows a page runs its own dialog handling of Alt+letter before the
// wizard does, and drops a letter that none of its controls carries: Alt+N
// and the others answered only once the focus had left the page (the first
// page's choice, the progress text). Here the wizard takes its buttons'
// letters first. Elsewhere the toolkit already does, and nothing is added.
void LetWizardButtonsTakeTheirKeys(wxWizard* wizard);
