// Whether the install can write what it puts into the system directory,
// asked before it stops and deletes a running installation.
#pragma once

#include "platform/win32.h"

// Creates a small file of its own in the system directory, writes a byte to
// it and deletes it again. ERROR_SUCCESS when all of that worked; otherwise
// the error code of the step that failed (a read-only or full file system,
// a directory that is missing or not one).
DWORD SystemDirectoryWriteError();
