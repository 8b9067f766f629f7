// The uninstall sequence: stops and deletes the three services, removes
// their programs, the uninstall registration, the services' registry keys
// and logs, and, when started as the registered uninstaller ("u"), marks the
// running program for deletion at the next restart.
#pragma once

#include "engine/sequence_page.h"

// Runs to its end (Next and Back enabled, the page's done flag set) or ends
// the program with exit code 3 when the service manager cannot be opened.
void RunUninstallSequence(SequencePage& page, const SequenceOptions& options);
