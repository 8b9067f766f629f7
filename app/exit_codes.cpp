// The fatal error shared by the stages that open the service manager.
#include "app/exit_codes.h"

#include <wx/msgdlg.h>
#include <wx/window.h>

#include <cstdlib>

#include "app/main_frame.h"

void EndForUnreachableServiceManager(wxWindow* window) {
    if (!mainFrame->noDisplay) {
        wxMessageBox(
            "  **ERROR:  Cannot open a handle to the service control manager.  Please make sure "
            "you are the administrator for this computer.",
            "Message", wxOK | wxCENTRE);
    }
    window->Close(true);
    exit(kExitNoServiceManager);
}
