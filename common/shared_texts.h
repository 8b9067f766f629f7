// The user-visible texts that more than one place shows, beside the
// components table: a text said the same way wherever it appears is changed
// in one place.
#pragma once

#include <wx/string.h>

namespace texts {

// The service manager cannot be opened (the install, the uninstall, the
// service tests). Boxes that show it alone put "  **ERROR:  " before it.
inline constexpr char kNoServiceManager[] =
    "Cannot open a handle to the service control manager.  Please make sure you are the "
    "administrator for this computer.";

// What comes before an error's text in a box and in the log.
inline constexpr char kErrorPrefix[] = "  **ERROR:  ";

// The result words of the stages, each with the line end it carries (a word
// followed by its reason on the same line has none).
inline constexpr char kOkWord[] = "OK\n";
inline constexpr char kErrorWord[] = "ERROR\n";
inline constexpr char kErrorWithReasonWord[] = "ERROR:";
inline constexpr char kFailedWord[] = "FAILED\n";
inline constexpr char kNotFoundWord[] = "NOT FOUND\n";
inline constexpr char kRunningWord[] = "RUNNING\n";
inline constexpr char kStillRunningWord[] = "STILL RUNNING\n";
inline constexpr char kStoppedWord[] = "STOPPED\n";
// A service state that is neither running nor stopped: "UNKNOWN STATUS (4)".
wxString UnknownStatusWord(unsigned long state);

// The line after a payload entry that could not be written, with the
// extractor's result.
wxString PayloadFailedLine(int result);
// The log's line saying that the program carries the game files.
inline constexpr char kPayloadIncludedLine[] = "  Tessaguard DLL Install Files Included";
// The system whose description names it has no firewall step: the install
// skips it and the tests leave out the firewall checks.
inline constexpr char kSystemWithoutFirewallStep[] = "Windows 2000";

// Reasons that the install's findings and the installation checks share.
inline constexpr char kServiceANotAuthentic[] = "TessSvcA.exe failed an authenticity check";
inline constexpr char kServiceManagerUnopened[] = "the service manager cannot be opened";

// Stage labels that more than one stage writes.
inline constexpr char kSearchingForServiceALabel[] = "Searching for TessSvcA";
inline constexpr char kStartingServiceALabel[] = "Starting TessSvcA service";
inline constexpr char kStoppingServiceBLabel[] = "Manually stopping TessSvcB";
inline constexpr char kDriverStatusLabel[] = "Checking TessSvcK driver status";

// The command-line errors of a report file, whichever way of the program
// reads the option (a run with windows shows them in a box, the others on
// standard error).
inline constexpr char kReportWithoutFile[] =
    "  **ERROR:  The report command-line option needs a file; it was given none.";
inline constexpr char kReportInSystemFolders[] =
    "  **ERROR:  The report command-line option names a file in the system directory's "
    "folders, which hold the machine's own files; name one elsewhere.";

// The box of a run without the administrator's rights, with the FAQ page.
wxString NotAdministratorBox();

// The boxes of a service image that could not be written ("Unpacking
// services failed") or that is missing right after it was written.
wxString ServicesNotUnpackedBox();
wxString UnpackedButNotFoundBox(const char* serviceName);

// The box that asks for a new install: "  **ERROR: <what>  Please first
// uninstall and re-install ...", with the support page.
wxString ReinstallBox(const char* what);

}  // namespace texts
