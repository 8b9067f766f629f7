// The list of games that need the components (see game_list.h).
#include "engine/game_list.h"

#include <algorithm>
#include <cctype>

#include "common/components.h"

namespace {

// Keeps the games that need the components as one multi-string registry value under TessSvcA's
// service key. RecordGame and ForgetGame read the whole list, change it in memory and write it
// whole again; GameListData and GamesFromData convert between the list and its stored bytes. Ids
// keep the case they were first recorded in but are compared without it. Errors travel up as Win32
// codes, where ERROR_SUCCESS is 0.
constexpr char kGamesValue[] = "Games";

bool SameGame(const std::string& a, const std::string& b) {
    // The four-iterator form also compares lengths, so "ab" never matches "abc". The casts keep
    // negative chars out of tolower, where they would be undefined.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

DWORD WriteGameList(const std::vector<std::string>& games) {
    HKEY key = nullptr;
    // Creates the key when it is absent, so writing does not depend on an earlier step having made
    // it.
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, components::kServiceKeyA, 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    // An empty list is stored as no value at all; a value that is already gone counts as success.
    if (games.empty()) {
        status = RegDeleteValueA(key, kGamesValue);
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    } else {
        const std::string data = GameListData(games);
        status = RegSetValueExA(key, kGamesValue, 0, REG_MULTI_SZ,
                                reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
    return static_cast<DWORD>(status);
}

}  // namespace

bool IsValidGameId(const std::string& id) {
    if (id.empty() || id.size() > kMaxGameIdLength) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        // Explicit ranges rather than isalnum, so the locale cannot widen what is accepted.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

std::string GameListData(const std::vector<std::string>& games) {
    std::string data;
    // Each id gets its own terminator and the list one more: {"ab", "c"} becomes ab\0c\0\0, six
    // bytes.
    for (const std::string& game : games) data += game + '\0';
    return data + '\0';
}

std::vector<std::string> GamesFromData(const char* data, size_t size) {
    std::vector<std::string> games;
    std::string current;
    for (size_t at = 0; at < size; ++at) {
        if (data[at] != '\0') {
            current += data[at];
            continue;
        }
        // Only well-formed ids count: the list is read by every uninstall.
        if (IsValidGameId(current)) games.push_back(current);
        current.clear();
    }
    // Takes a last id whose terminator is missing; in well-formed data `current` is empty here and
    // is refused.
    if (IsValidGameId(current)) games.push_back(current);
    return games;
}

DWORD ReadGameList(std::vector<std::string>* games) {
    games->clear();
    HKEY key = nullptr;
    LSTATUS status =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, components::kServiceKeyA, 0, KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    // Enough for a few hundred games of the longest ids.
    std::string data(64 * 1024, '\0');
    // `size` goes in as the capacity and comes back as the bytes stored. A list that does not fit
    // fails the read, so neither caller goes on to overwrite it.
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    status = RegQueryValueExA(key, kGamesValue, nullptr, &type,
                              reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    if (type != REG_MULTI_SZ) return ERROR_INVALID_DATA;
    *games = GamesFromData(data.data(), size);
    return ERROR_SUCCESS;
}

// `id` must already satisfy IsValidGameId: it is not checked here, and the next read would drop an
// ill-formed one.
DWORD RecordGame(const std::string& id) {
    std::vector<std::string> games;
    if (const DWORD error = ReadGameList(&games)) return error;
    for (const std::string& game : games) {
        if (SameGame(game, id)) return ERROR_SUCCESS;
    }
    games.push_back(id);
    return WriteGameList(games);
}

DWORD ForgetGame(const std::string& id, std::vector<std::string>* remaining) {
    // A failed read leaves `remaining` empty too, so check the returned error before taking empty
    // to mean that no game is left.
    if (const DWORD error = ReadGameList(remaining)) return error;
    const auto gone = std::remove_if(remaining->begin(), remaining->end(),
                                     [&](const std::string& game) { return SameGame(game, id); });
    if (gone == remaining->end()) return ERROR_SUCCESS;
    remaining->erase(gone, remaining->end());
    return WriteGameList(*remaining);
}

std::string JoinGames(const std::vector<std::string>& games) {
    std::string joined;
    for (const std::string& game : games) joined += (joined.empty() ? "" : ", ") + game;
    return joined;
}
