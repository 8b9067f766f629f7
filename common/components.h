// Everything that the setup program manages on the machine, in one place:
// the three services and their images, the log directory and its logs, the
// registry keys and values, the firewall entries and the game-side files.
// Every sequence takes its names and locations from here.
#pragma once

#include <string>

#include "platform/system_facts.h"
#include "platform/win32.h"

namespace components {

// Services.
inline constexpr char kServiceA[] = "TessSvcA";  // the user-mode background service
inline constexpr char kServiceB[] = "TessSvcB";  // the helper; loads the driver on request
inline constexpr char kServiceK[] = "TessSvcK";  // the kernel driver

// Image file names, each appended to its directory.
inline constexpr char kImageA[] = PATH_SEP "TessSvcA.exe";
inline constexpr char kImageB[] = PATH_SEP "TessSvcB.exe";
inline constexpr char kImageK[] = PATH_SEP "TessSvcK.sys";
inline constexpr char kDriversSubdirectory[] = PATH_SEP "drivers";

// The log directory below the system directory, and the logs in it. The
// service logs are reached through "...Tessaguard/" + "/TessSvcA.log", with
// the doubled separator that the file system reads as one.
#define TG_LOG_FILES PATH_SEP "LogFiles"
#define TG_LOG_TESSAGUARD PATH_SEP "Tessaguard"
inline constexpr char kLogFilesSubdirectory[] = TG_LOG_FILES;
inline constexpr char kTessaguardSubdirectory[] = TG_LOG_TESSAGUARD;
inline constexpr char kLogSubdirectory[] = TG_LOG_FILES TG_LOG_TESSAGUARD;
inline constexpr char kServiceLogPrefix[] = TG_LOG_FILES TG_LOG_TESSAGUARD PATH_SEP;
inline constexpr char kProgramLog[] = PATH_SEP "tgsvc.log";
inline constexpr char kServiceLogA[] = PATH_SEP "TessSvcA.log";
inline constexpr char kServiceLogB[] = PATH_SEP "TessSvcB.log";

// Registry, all under HKEY_LOCAL_MACHINE. Registry paths always use a backslash.
inline constexpr char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";
inline constexpr char kUninstallStringValue[] = "UninstallString";
inline constexpr char kDisplayNameValue[] = "DisplayName";
inline constexpr char kDisplayVersionValue[] = "DisplayVersion";
inline constexpr char kHelpLinkValue[] = "HelpLink";
inline constexpr char kUrlInfoAboutValue[] = "URLInfoAbout";
inline constexpr char kPublisherValue[] = "Publisher";
inline constexpr char kDisplayName[] = "Tessaguard Services";
inline constexpr char kPublisher[] = "Brightfold, Inc.";
inline constexpr char kUninstallSwitch[] = " -u";
// What deployment tools and the system's list read besides.
inline constexpr char kQuietUninstallStringValue[] = "QuietUninstallString";
inline constexpr char kInstallLocationValue[] = "InstallLocation";
inline constexpr char kDisplayIconValue[] = "DisplayIcon";
inline constexpr char kEstimatedSizeValue[] = "EstimatedSize";
inline constexpr char kNoModifyValue[] = "NoModify";
inline constexpr char kNoRepairValue[] = "NoRepair";
inline constexpr char kQuietUninstallSwitches[] = " -u --no-display";
// The uninstaller copy's file name, whatever the running program is called:
// a bundle's generic name ("setup.exe") is no name to leave in the system
// directory, and every game's copy lands on the same one.
inline constexpr char kUninstallerCopyName[] = "tgsvc" PROGRAM_SUFFIX;

// The maker's key, parent of the two below; removed with them once empty.
inline constexpr char kVendorKey[] = "SOFTWARE\\Brightfold";
inline constexpr char kServiceKeyA[] = "SOFTWARE\\Brightfold\\TessSvcA";  // Version, Port
inline constexpr char kServiceKeyB[] = "SOFTWARE\\Brightfold\\TessSvcB";  // Instance, Port
inline constexpr char kVersionValue[] = "Version";
inline constexpr char kPortValue[] = "Port";
inline constexpr char kInstanceValue[] = "Instance";

// Firewall: authorized-application entries, named after the services.
inline constexpr char kFirewallEntryA[] = "TessSvcA";
inline constexpr char kFirewallEntryB[] = "TessSvcB";

// Game-side files below the install-dlls location.
inline constexpr char kTgSubdirectory[] = PATH_SEP "tg";
inline constexpr char kHtmSubdirectory[] = PATH_SEP "htm";
inline constexpr char kDllSubdirectory[] = PATH_SEP "dll";
inline constexpr char kClientConfigFile[] = PATH_SEP "tgclgame.cfg";
inline constexpr char kClientConfigLine[] = "cl_tessaguard 1";

// The service record of TessSvcA.
inline constexpr DWORD kServiceTypeA = SERVICE_WIN32_OWN_PROCESS;
inline constexpr DWORD kStartTypeA = SERVICE_AUTO_START;
inline constexpr DWORD kErrorControlA = SERVICE_ERROR_NORMAL;

// Base locations, asked afresh for each path. Each is empty when the system
// directory cannot be had.
std::string SystemDirectory();  // as GetSystemDirectoryA gives it; empty when not UTF-8 text
// Whether the system directory's name is not text of the system code page.
bool SystemDirectoryIsNotText();
std::string DriversDirectory();  // system directory + "/drivers"
std::string LogDirectory();      // system directory + "/LogFiles/Tessaguard"

// Full paths.
std::string ServiceImagePathA();  // system directory + "/TessSvcA.exe"
std::string ServiceImagePathB();  // system directory + "/TessSvcB.exe"
std::string DriverImagePath();    // drivers directory + "/TessSvcK.sys"
std::string ProgramLogPath();     // log directory + "/tgsvc.log"
std::string ServiceLogPathA();    // ".../Tessaguard/" + "/TessSvcA.log"
std::string ServiceLogPathB();    // ".../Tessaguard/" + "/TessSvcB.log"

}  // namespace components
