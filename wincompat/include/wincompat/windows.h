// Everything of the Windows platform interfaces that this layer provides.
#pragma once

// The types first: wincompat/directory_files.h, shared with the Windows
// build, takes them from whichever header includes it.
#include "wincompat/types.h"

#include "wincompat/directory_files.h"
#include "wincompat/errors.h"
#include "wincompat/files.h"
#include "wincompat/firewall.h"
#include "wincompat/iphlpapi.h"
#include "wincompat/process.h"
#include "wincompat/registry.h"
#include "wincompat/security.h"
#include "wincompat/services.h"
#include "wincompat/shell_folders.h"
#include "wincompat/synchronization.h"
#include "wincompat/winsock.h"
