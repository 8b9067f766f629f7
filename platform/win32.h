// The one header through which product code reaches the Windows platform
// interfaces. On Windows it would include the SDK headers; here it includes
// wincompat, our own stand-in for them.
#pragma once

#include "wincompat/windows.h"

// Paths are built by appending literals that begin with a separator to a
// directory without a trailing one: PATH_SEP "TessSvcA.exe".
#define PATH_SEP "/"
