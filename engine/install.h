// The install sequence: registers the program for uninstalling, removes what
// a prior installation left, writes and verifies the TessSvcA service
// program, writes the game client files on request, creates and starts the
// service and authorizes both service programs in the firewall. Every stage
// writes its progress line to the page's text.
#pragma once

#include "engine/sequence_page.h"

// Runs to one of three ends: completed (Next and Back enabled, the page's
// done flag set), stopped (Back enabled) or the end of the program with exit
// code 3, 4 or 5.
void RunInstallSequence(SequencePage& page, const SequenceOptions& options);
