// The previous TessSvcA.exe of a re-install, kept under a backup name beside
// the new one from before the new one is written until the new service
// runs, and what a later run does with a backup that an interrupted run
// left: a killed run leaves the program whole under one of the two names.
#pragma once

#include <string>

#include "platform/win32.h"

// System directory + "/TessSvcA.exe.previous"; empty when the system
// directory cannot be had.
std::string KeptProgramPathA();

// Moves TessSvcA.exe to the backup name, over an older backup. ERROR_SUCCESS
// once it is there; ERROR_FILE_NOT_FOUND when there was no program to keep;
// otherwise the error of the move (the program stays where it was).
DWORD KeepProgramAside();

// Moves the backup over TessSvcA.exe: ERROR_SUCCESS or the move's error.
DWORD PutKeptProgramBack();

// Deletes the backup (the new program runs).
void DropKeptProgram();

bool KeptProgramIsThere();

// What becomes of a backup that an interrupted re-install left.
enum class LeftoverStep {
    kNone,        // no backup
    kFinish,      // the program in place is whole and authentic: the backup goes
    kRollBack,    // it is missing or not authentic, the backup is: it goes back
    kDropBackup,  // neither is authentic: the backup goes, the program is written anew
};

// Decides from what is on disk; changes nothing.
LeftoverStep DecideLeftover(bool backupThere, bool programAuthentic, bool backupAuthentic);

// Looks at the two names, takes the step DecideLeftover gives and returns
// it; ERROR_SUCCESS or the error of the step into *error.
LeftoverStep SettleInterruptedReinstall(DWORD* error);
