// The program icon, embedded at build time from resources/tglogo.png.
#include "app/icon.h"

#include <wx/image.h>

extern const unsigned char tglogo_png[];
extern const unsigned long tglogo_png_size;

wxBitmap ProgramBitmap() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return wxBitmap::NewFromPNGData(tglogo_png, tglogo_png_size);
}

wxIcon ProgramIcon() {
    wxIcon icon;
    icon.CopyFromBitmap(ProgramBitmap());
    return icon;
}
