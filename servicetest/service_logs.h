// DumpServiceLog: the last piece of a service's log in the report on the
// screen, after a failed test (stage 19) and after a start reply that failed
// or was not understood (stage 11). The setup log and the JSON report, which
// others may read, do not get it.
#pragma once

#include <string>

#include "servicetest/run_state.h"

inline constexpr int kLogPieceSize = 1024;

// "  <name>:  <text>\n": the file's last piece, from its last 1024-byte
// boundary to its end (all of the last 1024 bytes when the length is a
// multiple of 1024), cut at a zero byte; "[EMPTY]" for a missing, unreadable
// or empty file.
void DumpServiceLog(TestRun& run, const std::string& path, const char* name);

// The two service logs in the log directory.
void DumpServiceLogA(TestRun& run);
void DumpServiceLogB(TestRun& run);
