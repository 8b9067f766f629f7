// The program icon on Windows: the icon group IDI_TGLOGO in the program's
// resources (resources/windows/tgsvc.rc), which the build makes from
// resources/tglogo.png. Windows shows the same icon for the file itself.
#include "app/icon.h"

namespace {

constexpr int kIconSide = 32;

}  // namespace

wxIcon ProgramIcon() {
    return wxIcon("IDI_TGLOGO", wxBITMAP_TYPE_ICO_RESOURCE, kIconSide, kIconSide);
}

wxBitmap ProgramBitmap() {
    wxBitmap bitmap;
    bitmap.CopyFromIcon(ProgramIcon());
    return bitmap;
}
