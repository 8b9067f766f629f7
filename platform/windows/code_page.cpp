// File names in the system code page on Windows: the manifest asks for UTF-8
// as the process's code page (Windows 10 1903 and later honour it); an older
// system keeps its own code page, which the ANSI calls then use, and the
// file names passed to them are converted to that one.
#include "platform/code_page.h"

#include <wx/strconv.h>
#include <wx/string.h>

#include "platform/win32.h"

void UseSystemCodePageForFileNames() {
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8) {
        wxConvFileName = &wxConvUTF8;
        return;
    }
    static wxCSConv systemCodePage(wxString::Format("CP%u", codePage));
    wxConvFileName = &systemCodePage;
}
