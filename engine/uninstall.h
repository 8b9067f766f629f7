// The uninstall sequence: stops and deletes the three services, removes
// their programs, the uninstall registration, the services' registry keys
// and logs, and, when started as the registered uninstaller ("u"), marks the
// running program for deletion at the next restart.
#pragma once

#include "engine/sequence_end.h"
#include "engine/sequence_page.h"

// Runs to one of three ends and returns it: completed (Next and Back
// enabled, the page's done flag set), stopped before anything was removed
// when a service could not be looked at (Back enabled), or fatal with exit
// code 1 (the agreement declined) or 3 (the service manager cannot be
// opened).
SequenceEnd RunUninstallSequence(SequencePage& page, const SequenceOptions& options);
