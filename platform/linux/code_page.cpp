// File names in the system code page.
#include "platform/code_page.h"

#include <wx/strconv.h>

void UseSystemCodePageForFileNames() {
    wxConvFileName = &wxConvUTF8;
}
