// The wizard's flow as its pages see it: the mode of the run and the titles
// that each step shows. The pages take these from here, never from the
// wizard class itself.
#pragma once

#include <wx/string.h>

// true: install or re-install; false: uninstall. Set by the wizard in the
// direct modes and by the first page when it is left.
extern bool installMode;

// "Tessaguard Service Setup v0.992 <game> - <step>", the title of every
// wizard window.
wxString WizardTitle(const wxString& step);

// The titles of the progress pages when their work starts: the step counts
// follow the mode ("i" or "u" given, or the wizard from its first page) and
// the last word says whether the services are installed or removed.
wxString InstallPageTitle();
wxString TestPageTitle();
