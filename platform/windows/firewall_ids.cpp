// The firewall objects' class and interface identifiers, defined once: the
// MinGW-w64 libraries carry no definitions for them.
#include <initguid.h>
// initguid.h first: the identifiers that netfw.h declares become definitions.
#include <netfw.h>
