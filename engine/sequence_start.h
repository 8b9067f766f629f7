// The start that the install and uninstall sequences share: the text styles,
// the agreement, the administrator check, the privileges, and the opening of
// the service manager.
#pragma once

#include "engine/sequence_page.h"
#include "platform/win32.h"

// Stage 1: the text styles, the agreement (unless accepted on the command
// line or uninstalling with "u"), an empty progress text.
void StartRun(SequencePage& page, const SequenceOptions& options);

// Stage 2: "Checking user is Administrator". The run goes on either way.
void CheckAdministrator(SequencePage& page);

// Stage 3: "Checking Administrator privileges". The run goes on either way.
void CheckPrivileges(SequencePage& page);

// Stage 5: "Opening Service Control Manager". Ends the program with exit
// code 3 when the manager cannot be opened.
SC_HANDLE OpenServiceManagerStage(SequencePage& page);

// The pauses between stages: `times` times a 1 ms sleep followed by letting
// the GUI work.
void PauseBriefly(int times);
