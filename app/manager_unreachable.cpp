// The fatal error shared by the stages that open the service manager.
#include "app/manager_unreachable.h"

#include <wx/window.h>

#include "common/error_box.h"
#include "common/shared_texts.h"
#include "engine/fatal_ends.h"

FatalEnd UnreachableServiceManager(wxWindow* window) {
    const DWORD error = GetLastError();
    ShowErrorBox(wxString(texts::kErrorPrefix) + texts::kNoServiceManager);
    if (window) window->Close(true);
    return UnreachableServiceManagerEnd(error);
}
