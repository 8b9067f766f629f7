// ExtractPayload: writes one entry of the payload pack out to a file. Stored
// entries are written as they are; compressed ones are inflated through
// wxWidgets' zlib stream a buffer at a time, so a file is never held whole.
// Every write goes to a new temporary file created inside the target's
// directory (never through a link, never runnable while incomplete), which
// replaces the target only once it is complete: a failed extraction leaves
// the old file, or none, but never a truncated one.
#include "platform/payload.h"

#include <wx/mstream.h>
#include <wx/zstream.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr size_t kChunkSize = 64 * 1024;

// Windows runs a program by its name: only a "*.exe" may run.
bool IsProgramName(const std::string& name) {
    return name.size() >= 4 && wxString(name.substr(name.size() - 4)).Lower() == ".exe";
}

// The file that is to replace the target `name` inside an open directory:
// a new temporary file there (same directory, so the final rename is
// atomic), renamed over the target by Commit, and removed by the destructor
// when the extraction fails.
class ReplacementFile {
  public:
    ReplacementFile(HANDLE directory, const std::string& name);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpened() const { return file_ != INVALID_HANDLE_VALUE; }
    ULONGLONG BytesWritten() const { return bytesWritten_; }
    // False when not every byte could be written.
    bool Write(const void* bytes, size_t count);
    // When the file holds exactly `expectedLength` bytes, gives it its final
    // permissions, closes it and renames it over the target.
    bool Commit(ULONGLONG expectedLength);

  private:
    HANDLE directory_;
    std::string targetName_;
    char temporaryName_[64] = "";
    HANDLE file_ = INVALID_HANDLE_VALUE;
    ULONGLONG bytesWritten_ = 0;
    bool committed_ = false;
};

ReplacementFile::ReplacementFile(HANDLE directory, const std::string& name)
    : directory_(directory), targetName_(name) {
    // Windows refuses to replace a read-only file; so do we, before writing.
    // Anything but a file where the file should be (a link, a FIFO, a
    // directory) is never written through nor replaced.
    const DWORD attributes = GetFileAttributesInA(directory, name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT |
                       FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        return;
    }
    file_ = CreateTemporaryFileInA(directory, temporaryName_, sizeof temporaryName_);
}

ReplacementFile::~ReplacementFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!committed_ && temporaryName_[0]) DeleteFileInA(directory_, temporaryName_);
}

bool ReplacementFile::Write(const void* bytes, size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(count, kChunkSize));
        DWORD written = 0;
        if (!WriteFile(file_, next, piece, &written, nullptr) || written == 0) return false;
        next += written;
        count -= written;
        bytesWritten_ += written;
    }
    return true;
}

bool ReplacementFile::Commit(ULONGLONG expectedLength) {
    if (!IsOpened() || bytesWritten_ != expectedLength) return false;
    // Permissions are set on the open file, never by name.
    if (!SetFileRunnable(file_, IsProgramName(targetName_))) return false;
    const bool closed = CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!closed) return false;
    // A plain rename inside the directory: it replaces the target in one
    // step and never writes through whatever holds the name.
    if (!MoveFileInA(directory_, temporaryName_, targetName_.c_str())) return false;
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

int ExtractPayloadIn(HANDLE directory, LPCSTR name, const PayloadEntry& entry) {
    // An exact comparison: any other value, a NaN included, is accepted.
    if (entry.version == 0.0f) {
        std::printf("Unknown tgpack version (v%d)\n", static_cast<int>(entry.version));
        std::fflush(stdout);
        return kPayloadNotWritten;
    }
    ReplacementFile out(directory, name);
    if (!out.IsOpened()) return kPayloadNotWritten;

    bool complete = entry.compressedFlag == 0
                        ? out.Write(entry.data, entry.rawSize)
                        : Inflate(entry.data, entry.storedSize, entry.rawSize, out);
    if (!complete || !out.Commit(entry.rawSize)) return kPayloadNotWritten;
    return kPayloadWritten;
}

int ExtractPayload(const BYTE* data, LPCSTR path, DWORD compressedFlag, float version,
                   DWORD storedSize, DWORD rawSize) {
    const PayloadEntry entry{version, rawSize, storedSize, compressedFlag, data};
    if (version == 0.0f) return ExtractPayloadIn(INVALID_HANDLE_VALUE, "", entry);
    // The directory itself is opened without following a link at its end;
    // the file is then made inside it.
    const std::string target = path ? path : "";
    const size_t separator = target.rfind(PATH_SEP[0]);
    const std::string directoryPath = separator == std::string::npos ? "."
                                      : separator == 0               ? PATH_SEP
                                                                     : target.substr(0, separator);
    const std::string name = separator == std::string::npos ? target : target.substr(separator + 1);
    if (name.empty()) return kPayloadNotWritten;
    HANDLE directory = OpenDirectoryNoFollowA(directoryPath.c_str());
    if (directory == INVALID_HANDLE_VALUE) return kPayloadNotWritten;
    const int result = ExtractPayloadIn(directory, name.c_str(), entry);
    CloseHandle(directory);
    return result;
}

void RemoveLeftoverTemporaryFiles(const std::string& directory) {
    if (directory.empty()) return;
    HANDLE opened = OpenDirectoryNoFollowA(directory.c_str());
    if (opened == INVALID_HANDLE_VALUE) return;
    RemoveLeftoverTemporaryFilesIn(opened);
    CloseHandle(opened);
}
