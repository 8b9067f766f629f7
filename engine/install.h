// The install sequence: registers the program for uninstalling, removes what
// a prior installation left, writes and verifies the TessSvcA service
// program, writes the game client files on request, creates and starts the
// service and authorizes both service programs in the firewall. Every stage
// writes its progress line to the page's text.
#pragma once

#include "engine/sequence_end.h"
#include "engine/sequence_page.h"

// Runs to one of three ends and returns it: completed (Next and Back
// enabled, the page's done flag set), stopped (Back enabled) or fatal with
// exit code 1 (the agreement declined), 3, 4 or 5.
SequenceEnd RunInstallSequence(SequencePage& page, const SequenceOptions& options);
