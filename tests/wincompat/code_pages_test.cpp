// Code page conversion (kernel32): the system code page is UTF-8, wide
// strings are UTF-16; lengths, the size query, too-small buffers, ill-formed
// input and bad arguments behave as on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wincompat/windows.h"

using namespace std::string_literals;

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;
constexpr char16_t kFill = 0x2A2A;  // what the output buffer holds beforehand

TEST(MultiByteToWideChar, Conversions) {
    struct Case {
        const char* what;
        UINT codePage;
        DWORD flags;
        std::string input;
        int inputLength;  // -1: up to and including the terminator
        int room;         // in wide characters; 0 asks for the size
        int result;
        DWORD error;
        std::u16string output;  // the characters written
    } cases[] = {
        {"with the terminator", CP_ACP, 0, "abc", -1, 16, 4, kSentinel, u"abc\0"s},
        {"without it", CP_ACP, 0, "abc", 3, 16, 3, kSentinel, u"abc"},
        {"CP_UTF8 alike", CP_UTF8, 0, "abc", -1, 16, 4, kSentinel, u"abc\0"s},
        {"size query", CP_ACP, 0, "abc", -1, 0, 4, kSentinel, u""},
        {"size query, counted", CP_ACP, 0, "abc", 2, 0, 2, kSentinel, u""},
        {"exactly fits", CP_ACP, 0, "abc", -1, 4, 4, kSentinel, u"abc\0"s},
        {"too small", CP_ACP, 0, "abc", -1, 3, 0, ERROR_INSUFFICIENT_BUFFER, u""},
        {"a zero inside a counted text", CP_ACP, 0, "a\0b"s, 3, 16, 3, kSentinel, u"a\0b"s},
        {"two-byte character", CP_ACP, 0, "\xC3\xA9", 2, 16, 1, kSentinel, u"\u00E9"},
        {"three-byte character", CP_ACP, 0, "\xE2\x82\xAC", 3, 16, 1, kSentinel, u"\u20AC"},
        {"surrogate pair", CP_ACP, 0, "\xF0\x9F\x98\x80", 4, 16, 2, kSentinel, u"\U0001F600"},
        {"size query counts the pair", CP_ACP, 0, "\xF0\x9F\x98\x80", -1, 0, 3, kSentinel, u""},
        {"highest character", CP_ACP, 0, "\xF4\x8F\xBF\xBF", 4, 16, 2, kSentinel, u"\U0010FFFF"},
        {"lone lead byte", CP_ACP, 0, "\xC3", 1, 16, 1, kSentinel, u"\uFFFD"},
        {"cut sequence then a letter", CP_ACP, 0,
         "\xE2\x82"
         "A",
         3, 16, 2, kSentinel, u"\uFFFDA"},
        {"stray trailing byte", CP_ACP, 0, "a\x80z", 3, 16, 3, kSentinel, u"a\uFFFDz"},
        {"overlong zero", CP_ACP, 0, "\xC0\x80", 2, 16, 2, kSentinel, u"\uFFFD\uFFFD"},
        {"encoded surrogate", CP_ACP, 0, "\xED\xA0\x80", 3, 16, 3, kSentinel,
         u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", CP_ACP, 0, "\xF4\x90\x80\x80", 4, 16, 4, kSentinel,
         u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"byte FF", CP_ACP, 0, "\xFF", 1, 16, 1, kSentinel, u"\uFFFD"},
        {"strict: ill-formed", CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80z", 3, 16, 0,
         ERROR_NO_UNICODE_TRANSLATION, u""},
        {"strict: size query too", CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", 1, 0, 0,
         ERROR_NO_UNICODE_TRANSLATION, u""},
        {"strict: well-formed", CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3\xA9", 2, 16, 1, kSentinel,
         u"\u00E9"},
        {"empty counted text", CP_ACP, 0, "", 0, 16, 0, ERROR_INVALID_PARAMETER, u""},
        {"length below -1", CP_ACP, 0, "abc", -2, 16, 0, ERROR_INVALID_PARAMETER, u""},
        {"negative room", CP_ACP, 0, "abc", -1, -1, 0, ERROR_INVALID_PARAMETER, u""},
        {"a code page that is not UTF-8", 1252, 0, "abc", -1, 16, 0, ERROR_INVALID_PARAMETER, u""},
        {"a flag that UTF-8 refuses", CP_UTF8, MB_PRECOMPOSED, "abc", -1, 16, 0,
         ERROR_INVALID_FLAGS, u""},
    };
    for (const Case& c : cases) {
        std::u16string buffer(16, kFill);
        SetLastError(kSentinel);
        int result = MultiByteToWideChar(c.codePage, c.flags, c.input.data(), c.inputLength,
                                         c.room > 0 ? buffer.data() : nullptr, c.room);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        if (c.error == kSentinel && c.room > 0) {
            EXPECT_EQ(buffer.substr(0, result), c.output) << c.what;
            EXPECT_EQ(buffer[result], kFill) << c.what << ": nothing written beyond";
        }
    }
}

TEST(MultiByteToWideChar, NoInputOrNoOutput) {
    WCHAR buffer[4];
    SetLastError(kSentinel);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, buffer, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(kSentinel);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WideCharToMultiByte, Conversions) {
    struct Case {
        const char* what;
        DWORD flags;
        std::u16string input;
        int inputLength;
        int room;
        int result;
        DWORD error;
        std::string output;
    } cases[] = {
        {"with the terminator", 0, u"abc", -1, 16, 4, kSentinel, "abc\0"s},
        {"without it", 0, u"abc", 3, 16, 3, kSentinel, "abc"},
        {"size query", 0, u"\u00E9\u20AC", -1, 0, 6, kSentinel, ""},
        {"two and three bytes", 0, u"\u00E9\u20AC", 2, 16, 5, kSentinel, "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", 0, u"\U0001F600", 2, 16, 4, kSentinel, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", 0, u"a\xD83Dz"s, 3, 16, 5, kSentinel, "a\xEF\xBF\xBDz"},
        {"lone low surrogate", 0, u"\xDE00"s, 1, 16, 3, kSentinel, "\xEF\xBF\xBD"},
        {"strict: lone surrogate", WC_ERR_INVALID_CHARS, u"\xD83D"s, 1, 16, 0,
         ERROR_NO_UNICODE_TRANSLATION, ""},
        {"strict: a pair is fine", WC_ERR_INVALID_CHARS, u"\U0001F600", 2, 16, 4, kSentinel,
         "\xF0\x9F\x98\x80"},
        {"too small", 0, u"\u20AC", 1, 2, 0, ERROR_INSUFFICIENT_BUFFER, ""},
        {"empty counted text", 0, u"", 0, 16, 0, ERROR_INVALID_PARAMETER, ""},
        {"a flag that UTF-8 refuses", 0x400, u"abc", -1, 16, 0, ERROR_INVALID_FLAGS, ""},
    };
    for (const Case& c : cases) {
        std::string buffer(16, '*');
        SetLastError(kSentinel);
        int result =
            WideCharToMultiByte(CP_ACP, c.flags, c.input.data(), c.inputLength,
                                c.room > 0 ? buffer.data() : nullptr, c.room, nullptr, nullptr);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        if (c.error == kSentinel && c.room > 0) {
            EXPECT_EQ(buffer.substr(0, result), c.output) << c.what;
            EXPECT_EQ(buffer[result], '*') << c.what << ": nothing written beyond";
        }
    }
}

TEST(WideCharToMultiByte, UtfEightTakesNoDefaultCharacter) {
    char buffer[8];
    BOOL usedDefault = FALSE;
    SetLastError(kSentinel);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, buffer, 8, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(kSentinel);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, buffer, 8, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, RoundTrip) {
    const char* text = "Ashen Meridian \xE2\x80\x94 \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAE";
    WCHAR wide[64];
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64);
    ASSERT_GT(units, 0);
    char back[128];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, sizeof back, nullptr, nullptr),
              static_cast<int>(strlen(text)) + 1);
    EXPECT_STREQ(back, text);
}

}  // namespace
