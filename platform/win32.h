// The one header through which product code reaches the Windows platform
// interfaces: the Windows SDK's headers in the Windows build, and here
// wincompat, our own stand-in for them.
#pragma once

#ifdef _WIN32
// winsock2.h before windows.h, which would otherwise bring the old
// winsock.h; each in a block of its own, so that sorting keeps the order.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <netfw.h>
#include <psapi.h>
#include <shlobj.h>

// The project's own calls over directory handles, declared once for both
// builds (the Linux build's machine layer has them among its own).
#include "wincompat/include/wincompat/directory_files.h"

// windows.h makes FindWindow a macro (FindWindowW), which would rename
// wxWindow::FindWindow wherever both are seen; no code here calls the
// Windows function.
#undef FindWindow
#else
#include "wincompat/windows.h"
#endif

// The plain facts that differ between the systems (PATH_SEP and its kin).
#include "platform/system_facts.h"
