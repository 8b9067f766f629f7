// The program icon: our own 32 x 32 picture with transparency, used as the
// frame's icon and as the wizard's picture.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

wxBitmap ProgramBitmap();
wxIcon ProgramIcon();
