// Internal: lays out a record of fixed parts and strings in one caller
// buffer, as the Windows calls that return variable-length records do: the
// fixed parts from the start, the strings from the end downwards.
#pragma once

#include <cstring>
#include <string>

#include "wincompat/types.h"

namespace wincompat {

class PackedBuffer {
  public:
    PackedBuffer(void* buffer, size_t size)
        : base_(static_cast<char*>(buffer)), fixedEnd_(0), stringStart_(buffer ? size : 0) {}

    // Bytes that a fixed part and its strings (with their terminators) take.
    template <class... Strings>
    static size_t SizeOf(size_t fixedSize, const Strings&... texts) {
        return fixedSize + ((texts.size() + 1) + ... + 0);
    }

    bool Fits(size_t bytes) const { return fixedEnd_ + bytes <= stringStart_; }

    // Reserves the next fixed part; call only after Fits.
    void* TakeFixed(size_t bytes) {
        void* at = base_ + fixedEnd_;
        fixedEnd_ += bytes;
        return at;
    }

    // Copies `text` with its terminator; call only after Fits.
    LPSTR PutString(const std::string& text) {
        stringStart_ -= text.size() + 1;
        memcpy(base_ + stringStart_, text.c_str(), text.size() + 1);
        return base_ + stringStart_;
    }

  private:
    char* base_;
    size_t fixedEnd_;
    size_t stringStart_;
};

}  // namespace wincompat
