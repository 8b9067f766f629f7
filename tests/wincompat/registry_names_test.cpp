// Registry names as Windows has them: case-blind over all of Unicode, with
// Windows' length limits; the keys a fresh machine has; and a database
// written by an earlier version (ASCII-only folding) still found by name.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "database.h"
#include "registry_checks.h"
#include "schema.h"
#include "scratch_machine.h"
#include "wincompat/windows.h"

namespace {

using regtest::CreateKey;
using regtest::SetString;
using regtest::ValueBytes;

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[1024];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)) {
            return names;
        }
        names.emplace_back(name, length);
    }
}

LSTATUS CreateWithDisposition(HKEY parent, const std::string& name, DWORD* disposition) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &key, disposition);
    if (key) RegCloseKey(key);
    return status;
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

class RegistryNames : public ::testing::Test {
  protected:
    tgtest::ScratchMachine machine;
};

// Pairs of spellings; `same` tells whether Windows takes them as one name.
TEST_F(RegistryNames, CaseIsIgnoredOverUnicode) {
    struct Case {
        const char* made;
        const char* asked;
        bool same;
    } cases[] = {
        {"Ünïcödé", "üNÏCÖDÉ", true},    {"Κόσμος", "ΚΌΣΜΟΣ", true},
        {"Привет", "пРИВЕТ", true},      {"ǅemal", "ǆEMAL", true},  // title case folds too
        {"Straße", "STRASSE", false},                               // one character is never two
        {"İstanbul", "istanbul", false}, {"plain", "PLAIN", true},
    };
    HKEY parent = CreateKey(HKEY_CURRENT_USER, "Software\\Tg");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.made) + " / " + c.asked);
        HKEY made = CreateKey(parent, c.made);
        DWORD disposition = 0;
        EXPECT_REG(ERROR_SUCCESS, CreateWithDisposition(parent, c.asked, &disposition));
        EXPECT_EQ(disposition,
                  static_cast<DWORD>(c.same ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY));
        EXPECT_REG(ERROR_SUCCESS, SetString(made, c.made, "first"));
        EXPECT_EQ(ValueBytes(made, c.asked), c.same ? std::string("first", 6) : "error 2");
        RegCloseKey(made);
        EXPECT_REG(ERROR_SUCCESS, RegDeleteKeyA(parent, c.asked));
        EXPECT_EQ(SubkeyNames(parent),
                  c.same ? std::vector<std::string>{} : std::vector<std::string>{c.made})
            << "the name keeps the case it was made with";
        if (!c.same) EXPECT_REG(ERROR_SUCCESS, RegDeleteKeyA(parent, c.made));
    }
    RegCloseKey(parent);
}

// A key name of up to 255 characters and a value name of up to 16,383, as
// Windows counts them (UTF-16 units); longer ones give 87 and make nothing.
TEST_F(RegistryNames, LengthLimits) {
    HKEY parent = CreateKey(HKEY_CURRENT_USER, "Software\\Tg");
    struct Case {
        std::string name;
        bool fitsKey;
        bool fitsValue;
    } cases[] = {
        {std::string(255, 'k'), true, true},     {std::string(256, 'k'), false, true},
        {Repeat("é", 255), true, true},   // two bytes, one character
        {Repeat("😀", 128), false, true},  // four bytes, two characters
        {Repeat("😀", 127) + "k", true, true},    {std::string(16383, 'v'), false, true},
        {std::string(16384, 'v'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
        DWORD disposition = 0;
        EXPECT_REG(c.fitsKey ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER,
                   CreateWithDisposition(parent, "New\\" + c.name, &disposition));
        HKEY opened = nullptr;  // nothing of a refused path is made
        EXPECT_REG(c.fitsKey ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND,
                   RegOpenKeyExA(parent, "New", 0, KEY_READ, &opened));
        if (opened) RegCloseKey(opened);
        if (c.fitsKey) RegDeleteKeyA(parent, ("New\\" + c.name).c_str());
        RegDeleteKeyA(parent, "New");
        EXPECT_REG(c.fitsValue ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER,
                   SetString(parent, c.name.c_str(), "x"));
        EXPECT_EQ(ValueBytes(parent, c.name.c_str()),
                  c.fitsValue ? std::string("x", 2) : "error 2");
    }
    RegCloseKey(parent);
}

TEST_F(RegistryNames, FreshMachineHasTheStandardKeys) {
    for (const char* path : {"SOFTWARE", "SYSTEM\\CurrentControlSet\\Services",
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
        HKEY key = nullptr;
        EXPECT_REG(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key));
        if (key) RegCloseKey(key);
    }
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"SOFTWARE", "SYSTEM"}));
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});
}

// The machine database as an earlier version left it: the same tables, each
// name's fold lower-cased in ASCII only, user_version 0.
void WriteEarlierDatabase(const std::string& root) {
    for (const std::string dir : {"/Windows", "/Windows/System32", "/Windows/System32/config"}) {
        mkdir((root + dir).c_str(), 0755);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(wincompat::MachineDatabasePath().c_str(), &db), SQLITE_OK);
    const char* rows = R"sql(
        INSERT INTO reg_keys (id, parent, name, fold) VALUES
            (1, 0, 'HKLM', 'hklm'),
            (2, 1, 'Software', 'software'),
            (3, 2, 'ÜnïCödé', 'Ünïcödé'),
            (4, 2, 'Ä', 'Ä'),
            (5, 2, 'ä', 'ä');
        INSERT INTO reg_values (key, name, fold, type, data) VALUES
            (3, 'ÄPFEL', 'Äpfel', 1, x'6f6b00');
    )sql";
    EXPECT_EQ(sqlite3_exec(db, wincompat::kMachineSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(RegistryNames, EarlierDatabaseIsFoundByAnyCase) {
    WriteEarlierDatabase(machine.root());
    HKEY key = nullptr;
    ASSERT_REG(ERROR_SUCCESS,
               RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\üNÏCÖDÉ", 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ(ValueBytes(key, "äpfel"), std::string("ok", 3));
    RegCloseKey(key);
    // Two names that are one now: the one already stored in the folded form
    // answers to it; both stay listed.
    HKEY software = CreateKey(HKEY_LOCAL_MACHINE, "Software");
    EXPECT_EQ(SubkeyNames(software), (std::vector<std::string>{"Microsoft", "Ä", "ä", "ÜnïCödé"}));
    HKEY upper = CreateKey(software, "Ä");
    HKEY lower = CreateKey(software, "ä");
    EXPECT_REG(ERROR_SUCCESS, SetString(upper, "which", "one"));
    EXPECT_EQ(ValueBytes(lower, "which"), std::string("one", 4));
    RegCloseKey(upper);
    RegCloseKey(lower);
    RegCloseKey(software);
    // The standard keys came with the upgrade.
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"Software", "SYSTEM"}));
}

}  // namespace
