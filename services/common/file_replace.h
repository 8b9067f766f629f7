// Putting a file in place in one step: the bytes go to a new file beside
// the target, are flushed to the disk, and the new file is renamed over the
// target. Whoever opens the target sees the old file or the new one, never
// a part of either.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace services {

// Returns 0 or the Windows error of the step that failed; the target is
// then as it was.
DWORD ReplaceFileContents(const std::string& target, const std::vector<BYTE>& bytes);

}  // namespace services
