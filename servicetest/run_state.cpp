// The helpers that the stages of the test sequence share (see test_run.h).
#include "servicetest/run_state.h"

#include <wx/app.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstring>

#include "common/error_box.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "platform/prescribed_waits.h"
#include "platform/service_stop.h"
#include "site_settings.h"

namespace {

constexpr unsigned long kSliceMs = 100;
// The pauses of one stop poll come to at most 400 ms (40 of 10 ms each); the time that the status
// queries and the pending events take is extra.
constexpr int kStopPolls = 40;
constexpr unsigned long kStopPollPauseMs = 10;

// The length of the valid UTF-8 sequence at `bytes` (at most `left` bytes
// long), 0 when it is not one.
size_t Utf8SequenceLength(const unsigned char* bytes, size_t left) {
    const unsigned char lead = bytes[0];
    size_t length = 0;
    // The smallest code point that needs `length` bytes. A decoded value below it was written in
    // more bytes than necessary, which UTF-8 forbids.
    unsigned minimum = 0;
    unsigned codePoint = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // This has to come before the loop: a sequence cut off by the end of the data is refused here,
    // so the loop does not read past `left`.
    if (length > left) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // Examples of what is refused: C0 80 decodes to 0, below its minimum of 0x80; ED A0 80 gives
    // 0xD800, a surrogate; F4 90 80 80 gives 0x110000, past the last code point.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

}  // namespace

void Write(TestRun& run, const wxString& text) {
    LogText(run.Text(), text);
}

void Label(TestRun& run, const wxString& label) {
    BeginStage(run.Text(), label);
}

void Word(TestRun& run, StageKind kind, const wxString& word) {
    EndStage(run.Text(), kind, word);
}

// A run that shows nothing keeps each box's text in the log instead.
void SystemErrorBox(const TestRun& run, const char* what, DWORD errorCode) {
    if (run.options.noDisplay) {
        // A code of 0 stands for the thread's last error. It is fetched before the text is put
        // together, because the calls that do so may change it.
        if (errorCode == 0) errorCode = GetLastError();
        LogSuppressedBox(wxString(texts::kErrorPrefix) + what + ": " + SystemErrorText(errorCode));
        return;
    }
    ShowSystemError(what, errorCode);
}

void ErrorBox(const TestRun& run, const wxString& text) {
    if (run.options.noDisplay) {
        LogSuppressedBox(text);
        return;
    }
    ShowErrorBox(text);
}

void PumpedWait(TestRun& run, int slices) {
    for (int slice = 0; slice < slices; ++slice) {
        wxYield();
        PrescribedWait(kSliceMs);
        if (run.tally) {
            // The tally counts the prescribed time, not the measured one: a wait of 40 slices adds
            // 4000 ms, however long the event handling took.
            run.tally->prescribedMs += kSliceMs;
            ++run.tally->pumpedSlices;
        }
    }
}

void PlainPause(TestRun& run, unsigned long ms) {
    PrescribedWait(ms);
    if (run.tally) {
        run.tally->prescribedMs += ms;
        ++run.tally->plainPauses;
    }
}

void StopPoll(TestRun& run, SC_HANDLE service, DWORD* state) {
    // The pauses go through PlainPause rather than straight to PrescribedWait, so that each one is
    // entered in the run's tally.
    const StopWaitPlan plan{kStopPolls, kStopPollPauseMs,
                            [&run](unsigned long ms) { PlainPause(run, ms); }, [] { wxYield(); }};
    const StopWaitResult waited = WaitForStop(service, plan);
    // Without an answer the caller's own value stays. StopServiceBAfterwards relies on this: it
    // passes in kNoState and can tell afterwards that no query succeeded.
    if (waited.anyAnswer) *state = waited.lastState;
}

wxString DatagramAsText(const char* bytes, size_t count) {
    constexpr size_t kMaxShown = 300;
    const size_t length = strnlen(bytes, count);
    wxString text;
    // The limit counts bytes read, not characters written: 300 unprintable bytes become 1200
    // characters, since each one takes four as \xNN.
    for (size_t at = 0; at < length && at < kMaxShown; ++at) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7f) {
            text += static_cast<char>(byte);
        } else {
            text += wxString::Format("\\x%02X", byte);
        }
    }
    if (length > kMaxShown) text += "...";
    return text;
}

wxString BytesAsText(const char* bytes, size_t count) {
    const size_t length = strnlen(bytes, count);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    wxString text;
    size_t at = 0;
    // Each round copies the longest valid stretch from `at` and then replaces one bad byte. With
    // the bytes 41 E9 42, the first round takes "A"; E9 announces three bytes but only two are
    // left, so it becomes U+FFFD, and the second round takes "B".
    while (at < length) {
        size_t run = at;
        size_t step = 0;
        while (run < length && (step = Utf8SequenceLength(data + run, length - run)) > 0) {
            run += step;
        }
        text += wxString::FromUTF8(bytes + at, run - at);
        if (run < length) {
            text += wxUniChar(0xFFFD);
            // Stepping over just the one bad byte keeps the loop moving and lets a valid sequence
            // right after it still be decoded.
            ++run;
        }
        at = run;
    }
    return text;
}

std::string UserDataFile(const char* fileName) {
    char directory[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                         directory) != S_OK) {
        return std::string();
    }
    return std::string(directory) + fileName;
}

namespace {

int WriteTestCopy(const PayloadEntry& entry, const std::string& path,
                  const std::string& installedFile) {
    // UserDataFile returns an empty path when the directory is not available; that is reported
    // like any other failed extraction.
    if (path.empty()) return kPayloadNotWritten;
    if (installedFile.empty()) return ExtractPayloadEntry(entry, path.c_str());
    wxLogNull quiet;  // a failed copy is reported as a failed extraction
    // wxCopyFile overwrites an existing file by default, so a copy left from an earlier run does
    // not make this one fail.
    return wxCopyFile(PathText(installedFile), PathText(path)) ? kPayloadWritten
                                                               : kPayloadNotWritten;
}

}  // namespace

bool ExtractTestCopy(TestRun& run, const PayloadEntry& entry, const std::string& path,
                     const char* serviceName, const std::string& installedFile) {
    // What an interrupted earlier run left in the folder goes first.
    if (!path.empty()) RemoveLeftoverTemporaryFiles(path.substr(0, path.rfind(PATH_SEP[0])));
    const int written = WriteTestCopy(entry, path, installedFile);
    Label(run, "");
    if (written != kPayloadWritten) {
        Word(run, StageKind::kError, texts::kErrorWithReasonWord);
        Write(run, texts::PayloadFailedLine(written));
        ErrorBox(run, texts::ServicesNotUnpackedBox());
        return false;
    }
    const wxString shownPath = PathText(path);
    // A successful write is not taken as proof: the copy may have been removed again since, and
    // that case gets its own message.
    if (!wxFileExists(shownPath)) {
        Word(run, StageKind::kError, texts::kErrorWithReasonWord);
        Write(run, wxString::Format("%s file not found ", serviceName));
        ErrorBox(run, texts::UnpackedButNotFoundBox(serviceName));
        return false;
    }
    // The inner block closes the file and ends the log silence before the result is reported. The
    // file is opened only to learn whether it can be read.
    bool readable = false;
    {
        wxLogNull quiet;  // the failure is reported below, not by the library
        wxFile file;
        readable = file.Open(shownPath, wxFile::read);
    }
    if (!readable) {
        Word(run, StageKind::kError, texts::kErrorWord);
        ErrorBox(run, "  **ERROR: Could not open \"" + shownPath + "\".");
        return false;
    }
    Word(run, StageKind::kOk, texts::kOkWord);
    wxYield();
    return true;
}
