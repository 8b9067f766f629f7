// Putting a file in place in one step: the bytes go to a new file beside
// the target, are flushed to the disk, and the new file is renamed over the
// target. Whoever opens the target sees the old file or the new one, never
// a part of either.
#pragma once

#include <string>

#include "platform/win32.h"

namespace services {

// The new file beside `target` that a replace writes first ("TessSvcB.exe":
// "TessSvcB.new.exe"): it keeps the target's extension, by which the machine
// decides whether a new file may run. One writer per target (each service
// writes its own files), so a fixed name will do.
std::string IncomingPath(const std::string& target);

// `target` with `mark` before its extension: ("TessSvcB.exe", "old") gives
// "TessSvcB.old.exe".
std::string SiblingPath(const std::string& target, const char* mark);

// Writes `size` bytes to a new file at `path` (a leftover of an interrupted
// write is removed first) and flushes them to the disk. Returns 0 or the
// Windows error of the step that failed; no file is then left at `path`.
DWORD WriteNewFile(const std::string& path, const BYTE* bytes, size_t size);

// Returns 0 or the Windows error of the step that failed; the target is
// then as it was.
DWORD ReplaceFileContents(const std::string& target, const BYTE* bytes, size_t size);

}  // namespace services
