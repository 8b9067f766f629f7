// The start that the install and uninstall sequences share: the text styles,
// the agreement, the administrator check, the privileges, and the opening of
// the service manager.
#pragma once

#include "engine/sequence_end.h"
#include "engine/sequence_page.h"
#include "platform/win32.h"

// Stage 1: the text styles, the agreement (unless accepted on the command
// line or uninstalling with "u"), an empty progress text. A declined
// agreement ends the run (exit code 1) before the text is touched.
StageEnd StartRun(SequencePage& page, const SequenceOptions& options);

// Stage 2: "Checking user is Administrator". The run goes on either way.
void CheckAdministrator(SequencePage& page);

// Stage 3: "Checking Administrator privileges". The run goes on either way.
void CheckPrivileges(SequencePage& page);

// Stage 5: "Opening Service Control Manager": the manager into *manager.
// When it cannot be opened: the box, *manager null and the end with exit
// code 3.
StageEnd OpenServiceManagerStage(SequencePage& page, SC_HANDLE* manager);

// The pauses between stages: `times` times a 1 ms sleep followed by letting
// the GUI work.
void PauseBriefly(int times);
