// The kept TessSvcA.exe of a re-install (see kept_program.h).
#include "engine/kept_program.h"

#include <wx/filefn.h>

#include "common/components.h"
#include "platform/authenticity.h"

namespace {

constexpr char kKeptSuffix[] = ".previous";
// A move that is on the disk when it returns: a power cut right after it
// finds the program under one name or the other.
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

bool IsAuthentic(const std::string& path) {
    // An empty path counts as not authentic, and the check before it keeps it from reaching
    // VerifyFileSignature.
    return !path.empty() && VerifyFileSignature(path.c_str()) == kFileAuthentic;
}

// Both paths come out empty when the system directory cannot be had; that is reported as an error
// code without touching the disk.
DWORD Move(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return ERROR_FILENAME_EXCED_RANGE;
    return MoveFileExA(from.c_str(), to.c_str(), kMoveFlags) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

std::string KeptProgramPathA() {
    const std::string program = components::ServiceImagePathA();
    // An empty path stays empty: with the suffix added it would become ".previous", a relative
    // name in the current directory.
    return program.empty() ? program : program + kKeptSuffix;
}

DWORD KeepProgramAside() {
    return Move(components::ServiceImagePathA(), KeptProgramPathA());
}

DWORD PutKeptProgramBack() {
    return Move(KeptProgramPathA(), components::ServiceImagePathA());
}

void DropKeptProgram() {
    const std::string kept = KeptProgramPathA();
    if (!kept.empty()) DeleteFileA(kept.c_str());
}

bool KeptProgramIsThere() {
    const std::string kept = KeptProgramPathA();
    return !kept.empty() && wxFileExists(wxString::FromUTF8(kept));
}

// The order of the tests matters: (true, true, true) gives kFinish, since an authentic program in
// place wins over an authentic backup. (true, false, true) gives kRollBack and (true, false,
// false) kDropBackup.
LeftoverStep DecideLeftover(bool backupThere, bool programAuthentic, bool backupAuthentic) {
    if (!backupThere) return LeftoverStep::kNone;
    if (programAuthentic) return LeftoverStep::kFinish;
    return backupAuthentic ? LeftoverStep::kRollBack : LeftoverStep::kDropBackup;
}

LeftoverStep SettleInterruptedReinstall(DWORD* error) {
    *error = ERROR_SUCCESS;
    const bool there = KeptProgramIsThere();
    // Without a backup both signature checks are skipped, as DecideLeftover then ignores their
    // results.
    const LeftoverStep step =
        DecideLeftover(there, there && IsAuthentic(components::ServiceImagePathA()),
                       there && IsAuthentic(KeptProgramPathA()));
    switch (step) {
        case LeftoverStep::kNone:
            break;
        case LeftoverStep::kRollBack:
            *error = PutKeptProgramBack();
            break;
        // Both steps only delete the backup; the returned value still tells the caller whether the
        // program in place was authentic.
        case LeftoverStep::kFinish:
        case LeftoverStep::kDropBackup:
            if (!DeleteFileA(KeptProgramPathA().c_str())) *error = GetLastError();
            break;
    }
    return step;
}
