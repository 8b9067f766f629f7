// The machine-readable report of this run, when --report named a file: begun
// once the run's way is known, ended at the process's one end with the exit
// code, so that every way a run ends writes it.
#pragma once

#include <wx/string.h>

#include "common/stage_record.h"

// Begins the report of a run of `action` ("install", "uninstall", "verify",
// "repair"); nothing is written when `path` is empty.
void BeginRunReport(const char* action, const wxString& path);

// Writes the report with `exitCode` and `stages`, the stages that the run's
// sequences returned, in the order they ran; its verdict is "warning" for a
// run that ended with 0 after tests that warned. A report that cannot be
// written is said on standard error; the exit code stays. Does nothing when
// no report was begun.
void FinishRunReport(int exitCode, const StageRecords& stages, bool testsWarned = false);
