// The reasons of the fatal ends.
#include "engine/fatal_ends.h"

#include "common/components.h"
#include "common/log.h"
#include "engine/exit_codes.h"

namespace {

// Shares no code with IsPathError, so the order in which WhatIsWrong asks the two does not matter.
bool IsDatabaseError(DWORD error) {
    return error == ERROR_BADDB || error == ERROR_CANTOPEN || error == ERROR_REGISTRY_CORRUPT ||
           error == ERROR_REGISTRY_IO_FAILED;
}

bool IsPathError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_DIRECTORY || error == ERROR_FILENAME_EXCED_RANGE ||
           error == ERROR_INVALID_NAME;
}

// The state of the system directory is tested before the error code and outranks it: with an
// unusable directory even ERROR_ACCESS_DENIED is reported as a directory problem.
wxString WhatIsWrong(DWORD error) {
    // Every other path of the machine lies below it, the database's too.
    if (components::SystemDirectoryIsNotText()) {
        return "the machine's system directory cannot be used (its path is not UTF-8 text)";
    }
    // SystemDirectory returns nothing for a path that does not fit its buffer.
    if (components::SystemDirectory().empty()) {
        return "the machine's system directory cannot be used (its path is too long)";
    }
    if (IsDatabaseError(error)) return "the machine's service database is damaged or unreadable";
    if (IsPathError(error)) return "the machine's system directory cannot be used";
    if (error == ERROR_ACCESS_DENIED) {
        return "access was denied; make sure you are the administrator for this computer";
    }
    // Any other code gets this general advice; the caller still appends the system's own text for
    // it.
    return "make sure you are the administrator for this computer";
}

}  // namespace

// `error` is held by value, so the directory queries made in WhatIsWrong cannot change the code
// that SystemErrorText then describes.
wxString UnreachableServiceManagerReason(DWORD error) {
    return "Cannot open a handle to the service control manager: " + WhatIsWrong(error) + ": " +
           SystemErrorText(error);
}

FatalEnd UnreachableServiceManagerEnd(DWORD error) {
    return {kExitNoServiceManager, UnreachableServiceManagerReason(error)};
}

FatalEnd NonAdministratorEnd() {
    return {kExitNotAdministrator,
            "This program must be run as the machine's administrator (root)."};
}

FatalEnd StoppedRunEnd(bool install, const InstallFindings& findings) {
    // The finding counts for an install only; an uninstall ends with kExitRunStopped even if it is
    // set.
    if (install && findings.serviceNotAuthentic) {
        return {kExitNotAuthentic,
                "The install stopped: the TessSvcA.exe that this setup program carries failed its "
                "authenticity check twice; running this copy again will not help (replace it "
                "with the publisher's own)."};
    }
    return {kExitRunStopped, wxString::Format("The %s stopped before it completed; its last "
                                              "stage in the log says where.",
                                              install ? "install" : "uninstall")};
}

FatalEnd DeclinedAgreementEnd() {
    return {kExitAgreementDeclined, "The agreement was declined; nothing was changed."};
}

// An empty result means that the run may go on.
StageEnd MachineRootThatIsNotText() {
    // Nothing of the run may be written through a name it cannot hold.
    if (components::SystemDirectoryIsNotText()) {
        // No call has failed at this point, so a code is supplied. WhatIsWrong repeats the test
        // above first and gives the "not UTF-8 text" reason; the code only selects the system text
        // at the end. The exit code is kExitNoServiceManager.
        return UnreachableServiceManagerEnd(ERROR_INVALID_NAME);
    }
    return std::nullopt;
}
