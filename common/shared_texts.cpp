// The shared user-visible texts (see shared_texts.h).
#include "common/shared_texts.h"

#include "site_settings.h"

namespace texts {

wxString UnknownStatusWord(unsigned long state) {
    // The cast matches the argument to %ld, and the word carries its own line end, so the caller
    // adds none.
    return wxString::Format("UNKNOWN STATUS (%ld)\n", static_cast<long>(state));
}

wxString PayloadFailedLine(int result) {
    // The result is widened to the long that %ld reads and keeps its sign: -1 prints as "error
    // #-1".
    return wxString::Format("tgpack failed with error #%ld\n", static_cast<long>(result));
}

wxString NotAdministratorBox() {
    return wxString(
               "  **ERROR:  Since this program needs to install a system service, it must be run "
               "as Administrator.  If you need assistance with this, please visit our FAQ page "
               "at:  ") +
           faqPageUrl;
}

wxString ServicesNotUnpackedBox() {
    return wxString("  **ERROR: Unpacking services failed.  Please contact ") + supportHost +
           " for assistance.\n";
}

wxString UnpackedButNotFoundBox(const char* serviceName) {
    // Only the literal and the service name pass through Format. The host is appended afterwards,
    // so a percent sign in it is never read as a format.
    return wxString::Format(
               "  **ERROR: %s was unpacked, but could not be found on the file "
               "system.  Please contact ",
               serviceName) +
           supportHost + " for assistance.\n";
}

wxString ReinstallBox(const char* what) {
    // `what` is an argument, not part of the format, so a percent sign in it prints as it stands.
    // It should be a full sentence with its own full stop, because the next sentence follows
    // directly.
    return wxString::Format(
               "  **ERROR: %s  Please first uninstall and re-install using this "
               "application.    If you still have problems, please contact "
               "Brightfold at ",
               what) +
           supportUrl + " for further support.";
}

}  // namespace texts
