/*
 * Tells message boxes, printed with caption and text, from other dialogs, printed with their title
 * alone, and accepts both.
 */
#include "wx_testing.h"

#include <cstdio>

int BoxPrinter::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        fprintf(stderr, "BOX[%s]%s\n", box->GetCaption().utf8_str().data(),
                box->GetMessage().utf8_str().data());
    } else {
        fprintf(stderr, "DIALOG[%s]\n", dialog->GetTitle().utf8_str().data());
    }
    fflush(stderr);
    return wxID_OK;
}
