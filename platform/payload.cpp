// ExtractPayload: writes one entry of the payload pack out to a file. Stored
// entries are written as they are; compressed ones are inflated through
// wxWidgets' zlib stream a buffer at a time, so a file is never held whole.
// Every write goes to a temporary file beside the target, which replaces the
// target only once it is complete: a failed extraction leaves the old file,
// or none, but never a truncated one.
#include "platform/payload.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/utils.h>
#include <wx/wxcrt.h>
#include <wx/zstream.h>

#include <cstdio>
#include <memory>

namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr unsigned kTemporaryNameAttempts = 100;

// The file that is to replace the target: created beside it (same directory,
// so the final rename is atomic), renamed over it by Commit, and removed by
// the destructor when the extraction fails.
class ReplacementFile {
  public:
    explicit ReplacementFile(const wxString& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpened() const { return file_.IsOpened(); }
    ULONGLONG BytesWritten() const { return bytesWritten_; }
    // False when not every byte could be written.
    bool Write(const void* bytes, size_t count);
    // Closes the file and, when it holds exactly `expectedLength` bytes,
    // renames it over the target.
    bool Commit(ULONGLONG expectedLength);

  private:
    bool CreateTemporary();

    wxString targetPath_;
    wxString temporaryPath_;  // empty until the temporary file exists
    wxFile file_;
    ULONGLONG bytesWritten_ = 0;
    bool committed_ = false;
};

ReplacementFile::ReplacementFile(const wxString& target) : targetPath_(target) {
    // Windows refuses to replace a read-only file; so do we, before writing.
    if (!wxIsWritable(target) && wxFileExists(target)) return;
    CreateTemporary();
}

// Takes the first free name ".tgpack.<pid>~<n>" in the target's directory
// (short, so that a long target name cannot make it too long). The file is
// created exclusively, so a name that another process takes meanwhile is
// never shared; a name left behind by an earlier run is passed over.
bool ReplacementFile::CreateTemporary() {
    // Every permission that the umask leaves; execution only for a program
    // (Windows runs programs by name, and the service manager runs the
    // service images written here), never for a driver, library or page.
    const bool program = targetPath_.Lower().EndsWith(".exe");
    const int kPermissions =
        program ? wxS_DEFAULT | wxPOSIX_USER_EXECUTE | wxPOSIX_GROUP_EXECUTE |
                      wxPOSIX_OTHERS_EXECUTE
                : wxS_DEFAULT;
    wxFileName candidate(targetPath_);
    static const unsigned long processId = wxGetProcessId();
    for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        candidate.SetFullName(wxString::Format(".tgpack.%lu~%u", processId, attempt));
        if (file_.Create(candidate.GetFullPath(), false, kPermissions)) {
            temporaryPath_ = candidate.GetFullPath();
            return true;
        }
        if (!wxFileName::Exists(candidate.GetFullPath())) return false;
    }
    return false;
}

ReplacementFile::~ReplacementFile() {
    if (committed_ || temporaryPath_.empty()) return;
    file_.Close();
    wxRemoveFile(temporaryPath_);
}

bool ReplacementFile::Write(const void* bytes, size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        size_t written = file_.Write(next, count);
        if (written == 0) return false;
        next += written;
        count -= written;
        bytesWritten_ += written;
    }
    return true;
}

bool ReplacementFile::Commit(ULONGLONG expectedLength) {
    if (!file_.IsOpened()) return false;
    if (!file_.Close()) return false;
    if (bytesWritten_ != expectedLength) return false;
    // A plain rename: it replaces the target in one step, and unlike
    // wxRenameFile it never falls back to copying over the target.
    if (wxRename(temporaryPath_, targetPath_) != 0) return false;
    committed_ = true;
    return true;
}

// Inflates the zlib (or gzip) stream in data[0, storedSize) into `out`, a
// buffer at a time. Stops with false at an inflate error, at a write that
// falls short, and as soon as the output passes `rawSize`.
bool Inflate(const BYTE* data, DWORD storedSize, DWORD rawSize, ReplacementFile& out) {
    wxMemoryInputStream stored(data, storedSize);
    wxZlibInputStream inflating(stored, wxZLIB_AUTO);
    if (inflating.GetLastError() != wxSTREAM_NO_ERROR) return false;

    std::unique_ptr<BYTE[]> buffer(new BYTE[kChunkSize]);
    for (;;) {
        size_t count = inflating.Read(buffer.get(), kChunkSize).LastRead();
        if (out.BytesWritten() + count > rawSize) return false;
        if (count > 0 && !out.Write(buffer.get(), count)) return false;
        wxStreamError state = inflating.GetLastError();
        if (state == wxSTREAM_EOF) return true;
        if (state != wxSTREAM_NO_ERROR || count == 0) return false;
    }
}

}  // namespace

int ExtractPayload(const BYTE* data, LPCSTR path, DWORD compressedFlag, float version,
                   DWORD storedSize, DWORD rawSize) {
    // An exact comparison: any other value, a NaN included, is accepted.
    if (version == 0.0f) {
        std::printf("Unknown tgpack version (v%d)\n", static_cast<int>(version));
        std::fflush(stdout);
        return kPayloadNotWritten;
    }

    // Narrow paths are in the system code page, UTF-8, whatever the locale.
    ReplacementFile out{wxString::FromUTF8(path)};
    if (!out.IsOpened()) return kPayloadNotWritten;

    bool complete =
        compressedFlag == 0 ? out.Write(data, rawSize) : Inflate(data, storedSize, rawSize, out);
    if (!complete || !out.Commit(rawSize)) return kPayloadNotWritten;
    return kPayloadWritten;
}
