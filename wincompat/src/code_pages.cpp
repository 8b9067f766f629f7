// Code page conversion (kernel32): the system code page is UTF-8 and wide
// strings are UTF-16. An ill-formed UTF-8 sequence becomes one U+FFFD for
// each of its maximal parts that could have begun a character (Unicode's
// recommended practice), or fails the call with ERROR_NO_UNICODE_TRANSLATION
// when the caller asks for strictness; so does an unpaired surrogate the
// other way.
#include <cstring>
#include <string>

#include "last_error.h"
#include "wincompat/files.h"

using namespace wincompat;

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsUtf8CodePage(UINT codePage) {
    // CP_ACP, CP_OEMCP and CP_THREAD_ACP name the system's code pages, which
    // are UTF-8 here.
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP ||
           codePage == CP_UTF8;
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Decodes one character at `bytes`; sets `length` to the bytes taken (the
// maximal ill-formed part when the sequence is broken) and returns false for
// an ill-formed sequence.
bool DecodeUtf8(const unsigned char* bytes, size_t available, char32_t* character, size_t* length) {
    const unsigned char lead = bytes[0];
    *length = 1;
    if (lead < 0x80) {
        *character = lead;
        return true;
    }
    size_t trailing = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the first trailing byte
    char32_t value = 0;
    if (InRange(lead, 0xC2, 0xDF)) {
        trailing = 1, value = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        trailing = 2, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (InRange(lead, 0xF0, 0xF4)) {
        trailing = 3, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return false;
    }
    for (size_t i = 1; i <= trailing; ++i) {
        if (i >= available || !InRange(bytes[i], low, high)) return false;
        value = (value << 6) | (bytes[i] & 0x3F);
        *length = i + 1;
        low = 0x80, high = 0xBF;
    }
    *character = value;
    return true;
}

// Converts UTF-8 to UTF-16. Returns false on an ill-formed sequence when
// `strict`.
bool Utf8ToUtf16(const unsigned char* bytes, size_t count, bool strict, std::u16string* out) {
    for (size_t at = 0; at < count;) {
        char32_t character = 0;
        size_t length = 0;
        if (!DecodeUtf8(bytes + at, count - at, &character, &length)) {
            if (strict) return false;
            character = kReplacement;
        }
        at += length;
        if (character >= 0x10000) {
            character -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (character >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (character & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(character));
        }
    }
    return true;
}

void AppendUtf8(char32_t character, std::string* out) {
    if (character < 0x80) {
        out->push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (character >> 6)));
        out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (character >> 12)));
        out->push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (character >> 18)));
        out->push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

// Converts UTF-16 to UTF-8. Returns false on an unpaired surrogate when
// `strict`.
bool Utf16ToUtf8(const char16_t* units, size_t count, bool strict, std::string* out) {
    for (size_t at = 0; at < count; ++at) {
        char32_t character = units[at];
        if (character >= 0xD800 && character <= 0xDBFF && at + 1 < count &&
            units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
            character = 0x10000 + ((character - 0xD800) << 10) + (units[++at] - 0xDC00);
        } else if (character >= 0xD800 && character <= 0xDFFF) {
            if (strict) return false;
            character = kReplacement;
        }
        AppendUtf8(character, out);
    }
    return true;
}

// The result of a conversion with Windows' output conventions: with room 0
// the size needed, else the units written, or 0 and ERROR_INSUFFICIENT_BUFFER.
template <class Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* out, int room) {
    const int needed = static_cast<int>(converted.size());
    if (room == 0) return needed;
    if (needed > room) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(out, converted.data(), converted.size() * sizeof(Unit));
    return needed;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                        LPWSTR wideChar, int wideCharLength) {
    if (!multiByte || multiByteLength == 0 || multiByteLength < -1 || wideCharLength < 0 ||
        (!wideChar && wideCharLength > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!IsUtf8CodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    // -1: up to and including the terminating zero.
    const size_t count =
        multiByteLength == -1 ? strlen(multiByte) + 1 : static_cast<size_t>(multiByteLength);
    std::u16string converted;
    if (!Utf8ToUtf16(reinterpret_cast<const unsigned char*>(multiByte), count,
                     flags & MB_ERR_INVALID_CHARS, &converted)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return Deliver(converted, wideChar, wideCharLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharLength,
                        LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                        PBOOL usedDefaultChar) {
    if (!wideChar || wideCharLength == 0 || wideCharLength < -1 || multiByteLength < 0 ||
        (!multiByte && multiByteLength > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!IsUtf8CodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 can say every character, so Windows refuses a default character.
    if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    size_t count = static_cast<size_t>(wideCharLength);
    if (wideCharLength == -1) {
        count = 0;
        while (wideChar[count]) ++count;
        ++count;
    }
    std::string converted;
    if (!Utf16ToUtf8(wideChar, count, flags & WC_ERR_INVALID_CHARS, &converted)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return Deliver(converted, multiByte, multiByteLength);
}
