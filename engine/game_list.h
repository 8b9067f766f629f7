// The games that need the components: each game's setup program records
// its id at install ("--game=ID") and takes it off at its uninstall; the
// components go only with the last one. The list is a REG_MULTI_SZ value
// under TessSvcA's own key, so the uninstall that removes that key clears it.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

inline constexpr size_t kMaxGameIdLength = 64;

// Letters, digits, '.', '-' and '_', one to 64 of them.
bool IsValidGameId(const std::string& id);

// The recorded games, in the order they were first recorded; empty when
// there is no list. A list that cannot be read gives its error.
DWORD ReadGameList(std::vector<std::string>* games);

// Adds `id` (a game already there, in any case, stays once).
DWORD RecordGame(const std::string& id);

// Takes `id` off (in any case); `remaining` receives the games left.
DWORD ForgetGame(const std::string& id, std::vector<std::string>* remaining);

// "A, B, C".
std::string JoinGames(const std::vector<std::string>& games);

// The list's data as REG_MULTI_SZ holds it, and back (pure).
std::string GameListData(const std::vector<std::string>& games);
std::vector<std::string> GamesFromData(const char* data, size_t size);
