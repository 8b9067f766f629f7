// Registry conformance: each Reg* call with its expected result and the
// last-error sentinel untouched, in a fresh machine per test. Calls run as
// the administrator (the test runs as root); other users are in
// registry_processes_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "registry_checks.h"
#include "scratch_machine.h"
#include "wincompat/windows.h"

namespace {

using regtest::CreateKey;
using regtest::RegStep;
using regtest::RunSteps;
using regtest::SetString;
using regtest::ValueBytes;

// Only reinterprets the pointer. Nothing is copied, and the length always travels separately, so
// text may hold zero bytes but has to outlive the call it is passed to.
const BYTE* Bytes(const char* text) {
    return reinterpret_cast<const BYTE*>(text);
}

// Walks the index upward until the enumeration reports its end, and returns the names in the order
// they came. Any status other than ERROR_NO_MORE_ITEMS is recorded as a test failure and also ends
// the loop, so a broken key handle cannot make it spin.
std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // The length goes in as the buffer's capacity and comes out as the name's length, so it is
        // set again each round. Left alone after "A" it would be 1, too small for "New".
        DWORD length = sizeof name;
        LSTATUS status =
            RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            return names;
        }
        // The returned length leaves out the terminator, although the capacity passed in has to
        // include it.
        EXPECT_EQ(length, strlen(name));
        names.emplace_back(name);
    }
}

// "name=data" for each value in enumeration order (data as text).
std::vector<std::string> ValueList(HKEY key) {
    std::vector<std::string> values;
    for (DWORD index = 0;; ++index) {
        char name[256];
        char data[256];
        // Both sizes are overwritten by each call with what was returned, so they start again from
        // the full buffers for every value.
        DWORD nameLength = sizeof name;
        DWORD size = sizeof data;
        LSTATUS status = RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(data), &size);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            return values;
        }
        // The data is taken by its stored size, so a string's terminator becomes part of the
        // entry. A value Name holding "data" gives "Name=data" plus a zero byte, which is why the
        // expected strings in the tests are built with explicit lengths.
        values.push_back(std::string(name, nameLength) + "=" + std::string(data, size));
    }
}

// GoogleTest constructs a new fixture object for each test, and the machine lives and dies with
// it. That is why the tests can all use a key called Tg without meeting each other's values.
class Registry : public ::testing::Test {
  protected:
    tgtest::ScratchMachine machine;
};

// Key paths: case-blind, trailing backslashes accepted, a leading one or an
// empty name refused, no subkey meaning the key itself.
TEST_F(Registry, OpenKeyPaths) {
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The handle is closed at once because the cases reach the key by its path; the key itself
        // outlasts the handle.
        RegCloseKey(CreateKey(hive, "Software\\Tg\\Sub"));
        struct Case {
            const char* path;
            LSTATUS expected;
        } cases[] = {
            {"Software\\Tg\\Sub", ERROR_SUCCESS},
            {"SOFTWARE\\tg\\sUB", ERROR_SUCCESS},
            {"Software\\Tg\\Sub\\", ERROR_SUCCESS},
            {"Software\\Tg\\Sub\\\\", ERROR_SUCCESS},
            {"Software", ERROR_SUCCESS},
            {"", ERROR_SUCCESS},
            {nullptr, ERROR_SUCCESS},
            {"\\Software\\Tg", ERROR_BAD_PATHNAME},
            {"\\", ERROR_BAD_PATHNAME},
            {"Software\\\\Tg", ERROR_BAD_PATHNAME},
            {"Software\\Missing", ERROR_FILE_NOT_FOUND},
            {"Software\\Tg\\Sub\\Deeper", ERROR_FILE_NOT_FOUND},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path ? c.path : "(null)");
            // Starts as a non-null value so that the null check for refused paths proves that the
            // failing call wrote null. Starting from null, it would pass even if the call had left
            // the result alone.
            HKEY key = reinterpret_cast<HKEY>(1);
            EXPECT_REG(c.expected, RegOpenKeyExA(hive, c.path, 0, KEY_READ, &key));
            if (c.expected == ERROR_SUCCESS) {
                EXPECT_NE(key, nullptr);
                EXPECT_REG(ERROR_SUCCESS, RegCloseKey(key));
            } else {
                EXPECT_EQ(key, nullptr);
            }
        }
    }
}

// RegCreateKeyExA makes every missing key of the path and tells whether the
// last one was new.
TEST_F(Registry, CreateKeyDisposition) {
    // The cases run in order against one hive and build on each other: the second finds the key
    // the first made, and "tg\\a\\b" finds the middle key that "Tg\\A\\B\\C" had to create on its
    // way. Reordering them changes the expected dispositions.
    struct Case {
        const char* path;
        LSTATUS expected;
        DWORD disposition;
    } cases[] = {
        {"Tg\\New", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {"TG\\NEW", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"Tg\\New\\", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"Tg\\Trail\\", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {"Tg\\A\\B\\C", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {"tg\\a\\b", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"Tg", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {nullptr, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"\\Tg\\Lead", ERROR_BAD_PATHNAME, 0},
        {"Tg\\\\Double", ERROR_BAD_PATHNAME, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        HKEY key = nullptr;
        // Zero is neither of the two disposition values, so the refused paths, which expect 0,
        // show that no disposition is reported for them.
        DWORD disposition = 0;
        EXPECT_REG(c.expected, RegCreateKeyExA(HKEY_CURRENT_USER, c.path, 0, nullptr, 0,
                                               KEY_ALL_ACCESS, nullptr, &key, &disposition));
        EXPECT_EQ(disposition, c.disposition);
        if (key) RegCloseKey(key);
    }
    HKEY tg = nullptr;
    ASSERT_REG(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Tg", 0, KEY_READ, &tg));
    // Only direct children are listed, so A appears without B and C. The respelled "TG\\NEW" added
    // no second entry, and the refused paths left neither Lead nor Double here.
    EXPECT_EQ(SubkeyNames(tg), (std::vector<std::string>{"A", "New", "Trail"}));
    RegCloseKey(tg);
    // A refused path made nothing, not even its first key.
    HKEY lead = nullptr;
    EXPECT_REG(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Lead", 0, KEY_READ, &lead));
}

// Given no subkey, RegCreateKeyA hands back the very handle it was passed instead of opening
// another. The result is therefore not closed inside the loop: that would close parent, which is
// still needed below.
TEST_F(Registry, CreateKeyAReturnsTheSameHandleWithoutSubkey) {
    HKEY parent = CreateKey(HKEY_CURRENT_USER, "Tg");
    // The cast gives both list elements the type const char*. A bare nullptr beside a string
    // literal would leave the element type of the list ambiguous and not compile.
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        HKEY same = nullptr;
        EXPECT_REG(ERROR_SUCCESS, RegCreateKeyA(parent, empty, &same));
        EXPECT_EQ(same, parent);
    }
    HKEY child = nullptr;
    EXPECT_REG(ERROR_SUCCESS, RegCreateKeyA(parent, "Child\\Grandchild", &child));
    EXPECT_NE(child, parent);
    // RegCreateKeyA takes no access argument, so this write checks that the handle it returns may
    // set values.
    EXPECT_REG(ERROR_SUCCESS, SetString(child, "Made", "yes"));
    RegCloseKey(child);
    RegCloseKey(parent);
}

// Names keep the case they were made with; a later spelling finds them.
TEST_F(Registry, NamesKeepTheirCase) {
    HKEY parent = CreateKey(HKEY_CURRENT_USER, "Tg");
    RegCloseKey(CreateKey(parent, "MixedCase"));
    // Opens the key made on the line before, so the list below still has one entry in the first
    // spelling.
    RegCloseKey(CreateKey(parent, "MIXEDCASE"));
    EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{"MixedCase"});

    EXPECT_REG(ERROR_SUCCESS, SetString(parent, "ValueName", "first"));
    EXPECT_REG(ERROR_SUCCESS, SetString(parent, "VALUENAME", "second"));
    // ValueBytes returns the stored bytes with the terminator, hence 7 for the six letters of
    // "second".
    EXPECT_EQ(ValueBytes(parent, "valuename"), std::string("second", 7));
    // The name is from the first write and the data from the second: 9 letters, the equals sign, 6
    // letters and the terminator make 17 bytes.
    EXPECT_EQ(ValueList(parent), std::vector<std::string>{std::string("ValueName=second\0", 17)});
    RegCloseKey(parent);
}

TEST_F(Registry, SubkeysEnumerateInNameOrder) {
    HKEY parent = CreateKey(HKEY_CURRENT_USER, "Tg");
    // The keys are made out of order to show that enumeration sorts them, and sorts without regard
    // to case: by byte value the capital C of Charlie would come before alpha.
    for (const char* name : {"beta", "Charlie", "alpha"}) RegCloseKey(CreateKey(parent, name));
    RegCloseKey(CreateKey(parent, "alpha\\Below"));  // not a subkey of Tg's own
    EXPECT_EQ(SubkeyNames(parent), (std::vector<std::string>{"alpha", "beta", "Charlie"}));

    char name[8];
    DWORD length = 5;  // "alpha" needs 6 with its terminator
    // The fill makes a partial write visible: a call refused for lack of room must leave the
    // buffer's first byte as it was.
    memset(name, 'x', sizeof name);
    EXPECT_REG(ERROR_MORE_DATA,
               RegEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(name[0], 'x');
    // Exactly enough for five letters and the terminator. On success the same variable comes back
    // as 5, without the terminator.
    length = 6;
    EXPECT_REG(ERROR_SUCCESS,
               RegEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(name, "alpha");
    EXPECT_EQ(length, 5u);
    // The full capacity is restored so that the index is the only reason to fail; with three
    // subkeys the valid indexes are 0 to 2.
    length = sizeof name;
    EXPECT_REG(ERROR_NO_MORE_ITEMS,
               RegEnumKeyExA(parent, 3, name, &length, nullptr, nullptr, nullptr, nullptr));
    // The length pointer is mandatory, even for an index that exists.
    EXPECT_REG(ERROR_INVALID_PARAMETER,
               RegEnumKeyExA(parent, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(parent);
}

TEST_F(Registry, QueryInfoCountsSubkeysAndValues) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, "Tg");
    RegCloseKey(CreateKey(key, "Short"));
    RegCloseKey(CreateKey(key, "LongerName"));
    EXPECT_REG(ERROR_SUCCESS, SetString(key, "A", "12345678"));
    EXPECT_REG(ERROR_SUCCESS, RegSetValueExA(key, "Binary", 0, REG_BINARY, Bytes("xy"), 2));
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    EXPECT_REG(ERROR_SUCCESS,
               RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr,
                                &values, &maxName, &maxData, nullptr, nullptr));
    EXPECT_EQ(subkeys, 2u);
    // The longest names are counted without a terminator, so a caller has to add one when sizing a
    // buffer for the enumeration calls.
    EXPECT_EQ(maxSubkey, strlen("LongerName"));
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, strlen("Binary"));
    // The longest data is counted in stored bytes: the eight digits of A plus their terminator
    // make 9, against 2 for Binary.
    EXPECT_EQ(maxData, 9u);
    RegCloseKey(key);
}

// RegQueryValueExA's buffer rules for a stored "hello" (6 bytes with its
// terminator): too small gives 234 with the buffer untouched and the needed
// size; no buffer gives the size.
TEST_F(Registry, QueryValueBufferSizes) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, "Tg");
    ASSERT_REG(ERROR_SUCCESS, SetString(key, "Greeting", "hello"));
    // The sizes sit on both sides of the limit: 5 is one byte short and 6 fits exactly. Without a
    // buffer the incoming size does not matter, so 0 and 64 both succeed.
    struct Case {
        bool withBuffer;
        DWORD size;
        LSTATUS expected;
    } cases[] = {
        {true, 0, ERROR_MORE_DATA}, {true, 5, ERROR_MORE_DATA}, {true, 6, ERROR_SUCCESS},
        {true, 64, ERROR_SUCCESS},  {false, 0, ERROR_SUCCESS},  {false, 64, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buffer " << c.withBuffer << " size " << c.size);
        char buffer[64];
        // Refilled for every case, so that a byte still holding '#' afterwards was not written by
        // that call.
        memset(buffer, '#', sizeof buffer);
        DWORD size = c.size;
        DWORD type = 0;
        EXPECT_REG(
            c.expected,
            RegQueryValueExA(key, "Greeting", nullptr, &type,
                             c.withBuffer ? reinterpret_cast<BYTE*>(buffer) : nullptr, &size));
        // The size comes back as 6 whether the call succeeds, lacks room or has no buffer, and the
        // type is reported in all these cases too. A caller can therefore ask first and allocate
        // afterwards.
        EXPECT_EQ(size, 6u);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        if (c.withBuffer && c.expected == ERROR_SUCCESS) {
            EXPECT_EQ(std::string(buffer, 6), std::string("hello", 6));
            // With 64 bytes on offer only the 6 stored ones are written; the rest of the buffer is
            // neither cleared nor padded.
            EXPECT_EQ(buffer[6], '#');
        } else {
            EXPECT_EQ(buffer[0], '#');
        }
    }
    RegCloseKey(key);
}

// Data comes back exactly as it was given, with its type.
TEST_F(Registry, ValuesKeepTypeAndBytes) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, "Tg");
    // The length is spelled out because a std::string made from the bare literal would stop at the
    // first zero. Here 3 + 1 + 3 + 1 letters and terminators plus the closing zero give 9.
    const std::string multi("one\0two\0\0", 9);
    const std::string qword("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // The table covers data that a text-minded store would alter: zero bytes inside, a missing
    // terminator, an environment reference that must come back unexpanded, no data at all, and a
    // type number outside the REG_ constants.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"Terminated", REG_SZ, std::string("text", 5)},
        {"Unterminated", REG_SZ, "abc"},  // stored as given: no terminator added
        {"Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\x", 15)},
        {"Dword", REG_DWORD, std::string("\x28\x04\x00\x00", 4)},
        {"Qword", REG_QWORD, qword},
        {"Binary", REG_BINARY, std::string("\x00\xff\x00", 3)},
        {"Multi", REG_MULTI_SZ, multi},
        {"Empty", REG_BINARY, ""},
        {"Odd", 0x1234, "z"},
    };
    // Everything is stored before anything is read back, so a value that disturbed an earlier one
    // would show up in the second loop.
    for (const Case& c : cases) {
        EXPECT_REG(ERROR_SUCCESS, RegSetValueExA(key, c.name, 0, c.type, Bytes(c.bytes.data()),
                                                 static_cast<DWORD>(c.bytes.size())));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0;
        EXPECT_EQ(ValueBytes(key, c.name, &type), c.bytes);
        EXPECT_EQ(type, c.type);
    }
    // A null data pointer is an empty value when the size is 0, a fault otherwise.
    EXPECT_REG(ERROR_SUCCESS, RegSetValueExA(key, "NullEmpty", 0, REG_SZ, nullptr, 0));
    // An empty value differs from a missing one: ValueBytes gives an empty string here, but the
    // text "error 2" when the query fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(ValueBytes(key, "NullEmpty"), "");
    EXPECT_REG(ERROR_NOACCESS, RegSetValueExA(key, "NullData", 0, REG_SZ, nullptr, 4));
    // The refused write left no value behind, not even an empty one.
    EXPECT_EQ(ValueBytes(key, "NullData"), "error 2");
    RegCloseKey(key);
}

// Values enumerate in the order they were made; overwriting keeps the place.
TEST_F(Registry, ValuesKeepCreationOrder) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, "Tg");
    // Each value holds its own name as data, so the listing below shows at once which entry is
    // which. The order follows neither the alphabet nor the case.
    for (const char* name : {"zulu", "Alpha", "mike"}) EXPECT_REG(0, SetString(key, name, name));
    EXPECT_REG(ERROR_SUCCESS, SetString(key, "alpha", "again"));
    using S = std::string;
    // Writing "alpha" changed the data of Alpha, but neither its spelling nor its second place.
    // The lengths count name, equals sign, data and terminator, for example 5 + 1 + 5 + 1 = 12.
    EXPECT_EQ(ValueList(key),
              (std::vector<S>{S("zulu=zulu\0", 10), S("Alpha=again\0", 12), S("mike=mike\0", 10)}));
    // Unlike overwriting, deleting gives up the place: when zulu is made again it comes last.
    EXPECT_REG(ERROR_SUCCESS, RegDeleteValueA(key, "ZULU"));
    EXPECT_REG(ERROR_SUCCESS, SetString(key, "zulu", "back"));
    EXPECT_EQ(ValueList(key),
              (std::vector<S>{S("Alpha=again\0", 12), S("mike=mike\0", 10), S("zulu=back\0", 10)}));
    RegCloseKey(key);
}

TEST_F(Registry, EnumValueBufferRules) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, "Tg");
    ASSERT_REG(ERROR_SUCCESS, SetString(key, "Name", "data"));
    char name[16];
    BYTE data[16];
    DWORD nameLength = 4;  // "Name" needs 5 with its terminator
    DWORD size = sizeof data;
    EXPECT_REG(ERROR_MORE_DATA,
               RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, data, &size));
    // The name buffer is now large enough, so the data size of 2 is what causes the next refusal.
    // The call then reports the 5 bytes that "data" needs with its terminator.
    nameLength = sizeof name;
    size = 2;
    DWORD type = 0;
    EXPECT_REG(ERROR_MORE_DATA,
               RegEnumValueA(key, 0, name, &nameLength, nullptr, &type, data, &size));
    EXPECT_EQ(size, 5u);
    nameLength = sizeof name;
    // With no data buffer the call succeeds and still delivers the name, its length without the
    // terminator, the type and the data size.
    EXPECT_REG(ERROR_SUCCESS,
               RegEnumValueA(key, 0, name, &nameLength, nullptr, &type, nullptr, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(nameLength, 4u);
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Reset because the last call left 4 in it. The key holds one value, so index 1 is the first
    // one past the end.
    nameLength = sizeof name;
    EXPECT_REG(ERROR_NO_MORE_ITEMS,
               RegEnumValueA(key, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

// A null or empty value name is the key's default value.
TEST_F(Registry, DefaultValue) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, "Tg");
    // A new key has no default value until one is set; asking for it fails like any missing name.
    EXPECT_EQ(ValueBytes(key, nullptr), "error 2");
    // Written through null and read through the empty name, then the other way round below, so
    // both spellings have to reach the same value.
    EXPECT_REG(ERROR_SUCCESS, SetString(key, nullptr, "default"));
    EXPECT_EQ(ValueBytes(key, ""), std::string("default", 8));
    EXPECT_REG(ERROR_SUCCESS, SetString(key, "", "changed"));
    EXPECT_EQ(ValueBytes(key, nullptr), std::string("changed", 8));
    // A single entry with an empty name shows that the second write replaced the first: equals
    // sign, 7 letters and terminator, 9 bytes.
    EXPECT_EQ(ValueList(key), std::vector<std::string>{std::string("=changed\0", 9)});
    EXPECT_REG(ERROR_SUCCESS, RegDeleteValueA(key, nullptr));
    EXPECT_EQ(ValueBytes(key, ""), "error 2");
    RegCloseKey(key);
}

// Several steps name a value that does not exist and still expect ERROR_INVALID_PARAMETER, so the
// arguments have to be checked before the value is looked up. Deleting with a null subkey is also
// a parameter error, whereas an empty subkey stands for the key itself.
TEST_F(Registry, MissingThingsAndBadParameters) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, "Tg");
    BYTE data[4];
    DWORD size = sizeof data;
    DWORD reserved = 0;
    HKEY opened = nullptr;
    RunSteps({
        {"query missing value",
         [&] { return RegQueryValueExA(key, "No", nullptr, nullptr, data, &size); },
         ERROR_FILE_NOT_FOUND},
        {"delete missing value", [&] { return RegDeleteValueA(key, "No"); }, ERROR_FILE_NOT_FOUND},
        {"open missing key", [&] { return RegOpenKeyExA(key, "No", 0, KEY_READ, &opened); },
         ERROR_FILE_NOT_FOUND},
        {"delete missing key", [&] { return RegDeleteKeyA(key, "No"); }, ERROR_FILE_NOT_FOUND},
        {"delete missing path", [&] { return RegDeleteKeyA(key, "No\\Deeper"); },
         ERROR_FILE_NOT_FOUND},
        {"query with reserved",
         [&] { return RegQueryValueExA(key, "No", &reserved, nullptr, data, &size); },
         ERROR_INVALID_PARAMETER},
        {"query data without size",
         [&] { return RegQueryValueExA(key, "No", nullptr, nullptr, data, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"open without result", [&] { return RegOpenKeyExA(key, "", 0, KEY_READ, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"create without result",
         [&] {
             // The missing result pointer alone makes this fail: the handle comes from CreateKey
             // and the name is well formed.
             return RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"delete null subkey", [&] { return RegDeleteKeyA(key, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"delete leading backslash", [&] { return RegDeleteKeyA(HKEY_CURRENT_USER, "\\Tg"); },
         ERROR_BAD_PATHNAME},
    });
    RegCloseKey(key);
}

// RegDeleteKeyA removes a key without subkeys (and its values) only.
TEST_F(Registry, DeleteKeyRules) {
    // This one call makes Tg, Parent and Leaf, which gives the steps below a key with a subkey and
    // a leaf with a value.
    HKEY leaf = CreateKey(HKEY_CURRENT_USER, "Tg\\Parent\\Leaf");
    EXPECT_REG(ERROR_SUCCESS, SetString(leaf, "Value", "v"));
    RegCloseKey(leaf);
    HKEY opened = nullptr;
    // The steps are one sequence and cannot be reordered. Deleting Parent is refused while Leaf
    // exists, and the same call succeeds once Leaf is gone. A hive's root, reached through an
    // empty subkey, is refused with the same status as a key with subkeys.
    RunSteps({
        {"key with subkeys", [] { return RegDeleteKeyA(HKEY_CURRENT_USER, "Tg\\Parent"); },
         ERROR_ACCESS_DENIED},
        {"still there",
         [&] { return RegOpenKeyExA(HKEY_CURRENT_USER, "Tg\\Parent\\Leaf", 0, KEY_READ, &opened); },
         ERROR_SUCCESS},
        {"close", [&] { return RegCloseKey(opened); }, ERROR_SUCCESS},
        {"leaf, any case, trailing backslash",
         [] { return RegDeleteKeyA(HKEY_CURRENT_USER, "tg\\PARENT\\leaf\\"); }, ERROR_SUCCESS},
        {"gone",
         [&] { return RegOpenKeyExA(HKEY_CURRENT_USER, "Tg\\Parent\\Leaf", 0, KEY_READ, &opened); },
         ERROR_FILE_NOT_FOUND},
        {"again", [] { return RegDeleteKeyA(HKEY_CURRENT_USER, "Tg\\Parent\\Leaf"); },
         ERROR_FILE_NOT_FOUND},
        {"now a leaf", [] { return RegDeleteKeyA(HKEY_CURRENT_USER, "Tg\\Parent"); },
         ERROR_SUCCESS},
        {"hive root", [] { return RegDeleteKeyA(HKEY_CURRENT_USER, ""); }, ERROR_ACCESS_DENIED},
        {"hive root of HKLM", [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""); },
         ERROR_ACCESS_DENIED},
    });
    // A key made again under the same name starts without the old values.
    leaf = CreateKey(HKEY_CURRENT_USER, "Tg\\Parent\\Leaf");
    EXPECT_EQ(ValueBytes(leaf, "Value"), "error 2");
    RegCloseKey(leaf);
}

// A handle whose key was deleted meanwhile gives 1018 for everything but
// closing, even once a new key has taken the name.
TEST_F(Registry, HandleOfDeletedKey) {
    // Two handles refer to the same key: other deletes it through an empty subkey while doomed
    // stays open.
    HKEY doomed = CreateKey(HKEY_CURRENT_USER, "Tg\\Doomed");
    HKEY other = nullptr;
    ASSERT_REG(ERROR_SUCCESS,
               RegOpenKeyExA(HKEY_CURRENT_USER, "Tg\\Doomed", 0, KEY_ALL_ACCESS, &other));
    ASSERT_REG(ERROR_SUCCESS, RegDeleteKeyA(other, ""));
    // The name is taken again before the steps run, so a handle that merely remembered its path
    // would find this new key and succeed.
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, "Tg\\Doomed"));
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, "Tg\\Later"));
    // Every step that passes this variable is expected to fail, so there is no handle in it to
    // close at the end.
    HKEY child = nullptr;
    BYTE data[4];
    DWORD size = sizeof data;
    char name[16];
    DWORD length = sizeof name;
    DWORD count = 0;
    // The steps use names that would otherwise give ERROR_FILE_NOT_FOUND or create a key, so the
    // deleted state has to be noticed first. Both handles still need closing, including the one
    // that did the deleting.
    RunSteps({
        {"set", [&] { return SetString(doomed, "x", "y"); }, ERROR_KEY_DELETED},
        {"query", [&] { return RegQueryValueExA(doomed, "x", nullptr, nullptr, data, &size); },
         ERROR_KEY_DELETED},
        {"delete value", [&] { return RegDeleteValueA(doomed, "x"); }, ERROR_KEY_DELETED},
        {"open itself", [&] { return RegOpenKeyExA(doomed, "", 0, KEY_READ, &child); },
         ERROR_KEY_DELETED},
        {"open below", [&] { return RegOpenKeyExA(doomed, "Sub", 0, KEY_READ, &child); },
         ERROR_KEY_DELETED},
        {"create below",
         [&] {
             return RegCreateKeyExA(doomed, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &child,
                                    nullptr);
         },
         ERROR_KEY_DELETED},
        {"enum keys",
         [&] {
             return RegEnumKeyExA(doomed, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_KEY_DELETED},
        {"enum values",
         [&] {
             return RegEnumValueA(doomed, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_KEY_DELETED},
        {"query info",
         [&] {
             return RegQueryInfoKeyA(doomed, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_KEY_DELETED},
        {"delete itself again", [&] { return RegDeleteKeyA(doomed, ""); }, ERROR_KEY_DELETED},
        {"close", [&] { return RegCloseKey(doomed); }, ERROR_SUCCESS},
        {"close the deleting handle", [&] { return RegCloseKey(other); }, ERROR_SUCCESS},
    });
}

TEST_F(Registry, BadHandles) {
    // The variable keeps its number after the close, which makes it a stale handle for the loop
    // below. No call in between is expected to open a key, so the number should not come into use
    // again.
    HKEY closed = CreateKey(HKEY_CURRENT_USER, "Tg");
    ASSERT_REG(ERROR_SUCCESS, RegCloseKey(closed));
    HKEY made = nullptr;
    BYTE data[4];
    DWORD size = sizeof data;
    // The four kinds are null, a handle already closed, a number that was not handed out here, and
    // a predefined key that these calls do not accept. The cast on nullptr gives the list a single
    // element type.
    for (HKEY bad :
         {static_cast<HKEY>(nullptr), closed, reinterpret_cast<HKEY>(0x7777), HKEY_CLASSES_ROOT}) {
        SCOPED_TRACE(testing::Message() << "handle " << bad);
        RunSteps({
            {"close", [&] { return RegCloseKey(bad); }, ERROR_INVALID_HANDLE},
            {"open", [&] { return RegOpenKeyExA(bad, "x", 0, KEY_READ, &made); },
             ERROR_INVALID_HANDLE},
            {"create",
             [&] {
                 return RegCreateKeyExA(bad, "x", 0, nullptr, 0, KEY_READ, nullptr, &made, nullptr);
             },
             ERROR_INVALID_HANDLE},
            {"set", [&] { return SetString(bad, "x", "y"); }, ERROR_INVALID_HANDLE},
            {"query", [&] { return RegQueryValueExA(bad, "x", nullptr, nullptr, data, &size); },
             ERROR_INVALID_HANDLE},
            {"delete key", [&] { return RegDeleteKeyA(bad, "x"); }, ERROR_INVALID_HANDLE},
            {"delete value", [&] { return RegDeleteValueA(bad, "x"); }, ERROR_INVALID_HANDLE},
        });
    }
    // The predefined keys close without harm and stay usable.
    EXPECT_REG(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
    // Opening Tg also shows that closing its handle at the top of the test did not remove the key.
    EXPECT_REG(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Tg", 0, KEY_READ, &made));
    RegCloseKey(made);
}

// A handle can do only what it was opened for.
TEST_F(Registry, HandleRights) {
    // Existing is made first so that the read-only handle has a subkey it can open through
    // RegCreateKeyExA without creating anything.
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, "Tg\\Existing"));
    HKEY readOnly = nullptr, writeOnly = nullptr, made = nullptr;
    ASSERT_REG(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Tg", 0, KEY_READ, &readOnly));
    // KEY_SET_VALUE on its own carries no right to query or enumerate, so this handle can write a
    // value that it cannot read back.
    ASSERT_REG(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Tg", 0, KEY_SET_VALUE, &writeOnly));
    BYTE data[8];
    DWORD size = sizeof data;
    char name[16];
    DWORD length = sizeof name;
    // The order matters: "read: query" succeeds only because "write: set" has stored v by then.
    // Earlier, "read: delete value" is refused with ERROR_ACCESS_DENIED although v does not exist
    // yet, so rights are checked before the name.
    RunSteps({
        {"read: set", [&] { return SetString(readOnly, "v", "1"); }, ERROR_ACCESS_DENIED},
        {"read: delete value", [&] { return RegDeleteValueA(readOnly, "v"); }, ERROR_ACCESS_DENIED},
        {"read: create new subkey",
         [&] {
             // Making a subkey needs a right that KEY_READ lacks. The next create call, with the
             // same handle and the name of a key that exists, only opens it and is allowed.
             return RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_READ, nullptr, &made,
                                    nullptr);
         },
         ERROR_ACCESS_DENIED},
        {"read: create opens existing",
         [&] {
             return RegCreateKeyExA(readOnly, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &made,
                                    nullptr);
         },
         ERROR_SUCCESS},
        {"close it", [&] { return RegCloseKey(made); }, ERROR_SUCCESS},
        {"write: set", [&] { return SetString(writeOnly, "v", "1"); }, ERROR_SUCCESS},
        {"write: query",
         [&] { return RegQueryValueExA(writeOnly, "v", nullptr, nullptr, data, &size); },
         ERROR_ACCESS_DENIED},
        {"write: enum keys",
         [&] {
             return RegEnumKeyExA(writeOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_ACCESS_DENIED},
        {"read: query",
         [&] { return RegQueryValueExA(readOnly, "v", nullptr, nullptr, data, &size); },
         ERROR_SUCCESS},
        {"read: delete itself", [&] { return RegDeleteKeyA(readOnly, ""); }, ERROR_ACCESS_DENIED},
        {"generic write: set",
         [&] {
             HKEY generic = nullptr;
             // GENERIC_WRITE is not a registry right itself; it has to be turned into rights that
             // include setting values for the write below to work.
             LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, "Tg", 0, GENERIC_WRITE, &generic);
             if (status == ERROR_SUCCESS) status = SetString(generic, "g", "1");
             // The result of closing is ignored so that status keeps the first failure. If the
             // open failed, generic should be null and this call merely returns an error.
             RegCloseKey(generic);
             return status;
         },
         ERROR_SUCCESS},
    });
    // What was written through one handle is visible through the other, since both refer to the
    // same key.
    EXPECT_EQ(ValueBytes(readOnly, "v"), std::string("1", 2));
    EXPECT_EQ(ValueBytes(readOnly, "New"), "error 2");
    RegCloseKey(readOnly);
    RegCloseKey(writeOnly);
}

TEST_F(Registry, HivesAreSeparate) {
    // The same path is used in both hives, so a store that ignored the hive would let the second
    // write replace the first.
    HKEY machineKey = CreateKey(HKEY_LOCAL_MACHINE, "Software\\Tg");
    HKEY userKey = CreateKey(HKEY_CURRENT_USER, "Software\\Tg");
    EXPECT_REG(ERROR_SUCCESS, SetString(machineKey, "Where", "machine"));
    EXPECT_REG(ERROR_SUCCESS, SetString(userKey, "Where", "user"));
    EXPECT_EQ(ValueBytes(machineKey, "Where"), std::string("machine", 8));
    EXPECT_EQ(ValueBytes(userKey, "Where"), std::string("user", 5));
    // Values set straight on a predefined key land on the hive's root.
    EXPECT_REG(ERROR_SUCCESS, SetString(HKEY_LOCAL_MACHINE, "AtRoot", "r"));
    EXPECT_EQ(ValueBytes(HKEY_LOCAL_MACHINE, "AtRoot"), std::string("r", 2));
    // The value set on the root of one hive must be missing from the root of the other.
    EXPECT_EQ(ValueBytes(HKEY_CURRENT_USER, "AtRoot"), "error 2");
    RegCloseKey(machineKey);
    RegCloseKey(userKey);
}

// Threads of one process share the handle table and the connection.
TEST_F(Registry, ThreadsShareHandles) {
    HKEY shared = CreateKey(HKEY_CURRENT_USER, "Tg");
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element for each. A thread writes only its own
    // count, so no lock is needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value because the loop goes on changing it while the threads
        // run. The other variables are captured by reference and outlive the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Thread and round together make the name unique, such as "t2.17", so no thread
                // overwrites another's value.
                const std::string name = "t" + std::to_string(t) + "." + std::to_string(i);
                HKEY key = nullptr;
                // ERROR_SUCCESS is 0, so the chain stops at the first step that fails and a round
                // counts at most once. The value is written through the thread's own handle and
                // read through the shared one, with the terminator added to the expected text.
                if (RegOpenKeyExA(HKEY_CURRENT_USER, "Tg", 0, KEY_ALL_ACCESS, &key) ||
                    SetString(key, name.c_str(), name) ||
                    ValueBytes(shared, name.c_str()) != name + '\0' || RegCloseKey(key)) {
                    ++failures[t];
                }
            }
        });
    }
    // All threads must have ended before failures is read and before the locals they refer to go
    // away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    DWORD values = 0;
    EXPECT_REG(ERROR_SUCCESS,
               RegQueryInfoKeyA(shared, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &values, nullptr, nullptr, nullptr, nullptr));
    // 4 threads with 200 values each: a smaller number would mean that concurrent writes had been
    // lost.
    EXPECT_EQ(values, 800u);
    RegCloseKey(shared);
}

}  // namespace
