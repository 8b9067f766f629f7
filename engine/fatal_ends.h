// The fatal ends that the sequences and the shell share: their exit codes and
// reasons, as standard error and the log tell them (the boxes keep their own
// texts). Each is a value; only the shell ends the process with it.
#pragma once

#include <wx/string.h>

#include "engine/sequence_end.h"
#include "platform/win32.h"

// Why OpenSCManagerA failed with `error`, for a reader who must mend it: a
// damaged or unreadable machine database and an unusable system directory
// are named as such; a refusal asks for the administrator.
wxString UnreachableServiceManagerReason(DWORD error);

// Exit code 3 with that reason (the caller has shown its box).
FatalEnd UnreachableServiceManagerEnd(DWORD error);

// Exit code 6: the program does not run as the machine's administrator.
FatalEnd NonAdministratorEnd();

// Exit code 7: a run without a display stopped before its install (or, when
// `install` is false, its uninstall) completed (the log's last stage says
// where; nobody is there to press Back). Exit code 13 instead when the
// install stopped at a service program that is not authentic for a lasting
// cause (as its `findings` say): a deployment tool must not retry that.
FatalEnd StoppedRunEnd(bool install, const InstallFindings& findings = {});

// Exit code 1: the agreement was declined, before the run changed anything.
FatalEnd DeclinedAgreementEnd();

// Exit code 3, its reason on standard error only, when the machine's system
// directory is not UTF-8 text: every path of the run lies below it, and none
// can be written whole. Empty when the directory is text.
StageEnd MachineRootThatIsNotText();
