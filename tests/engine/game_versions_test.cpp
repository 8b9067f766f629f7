// The decisions of several games on one machine, without a machine: which
// installed versions count as newer, which game ids are taken, and how the
// list of games is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_list.h"
#include "engine/installed_version.h"

namespace {

struct VersionCase {
    const char* name;
    InstalledVersions installed;
    const char* newer;  // the text of the newer installation, "" for none
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

class NewerInstallation : public testing::TestWithParam<VersionCase> {};

// The program asking is 0.992 and carries services of version 1030.
TEST_P(NewerInstallation, IsTheNewestInstalledVersion) {
    EXPECT_EQ(NewerInstalledVersion(GetParam().installed, 0, 992, 1030), GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewerInstallation,
    testing::Values(
        VersionCase{"newer_entry", {true, 1030, "0.993"}, "0.993"},
        VersionCase{"newer_major", {true, 1030, "1.0"}, "1.0"},
        VersionCase{"newer_service_only", {true, 1031, "0.992"}, "TessSvcA version 1031"},
        VersionCase{
            "newer_service_without_entry", {true, 1031, std::nullopt}, "TessSvcA version 1031"},
        VersionCase{"same", {true, 1030, "0.992"}, ""},
        VersionCase{"older", {true, 1029, "0.991"}, ""},
        VersionCase{"minor_compared_as_number", {true, 1030, "0.1000"}, "0.1000"},
        VersionCase{"no_service_a", {false, 1031, "0.993"}, ""},
        VersionCase{"nothing_readable", {true, std::nullopt, std::nullopt}, ""},
        VersionCase{"entry_not_a_version", {true, 1030, "0.993beta"}, ""},
        VersionCase{"entry_empty", {true, 1030, ""}, ""},
        VersionCase{"entry_negative", {true, 1030, "-1.999"}, ""}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(GameIds, LettersDigitsDotsDashesAndUnderscoresUpTo64) {
    for (const std::string& id :
         {std::string("A"), std::string("Ashen.Meridian-2_EU"), std::string(64, 'x')}) {
        EXPECT_TRUE(IsValidGameId(id)) << id;
    }
    for (const std::string& id :
         {std::string(), std::string(65, 'x'), std::string("Game A"), std::string("a/b"),
          std::string("a\\b"), std::string("caf\xc3\xa9"), std::string("a\0b", 3),
          std::string("a,b")}) {
        EXPECT_FALSE(IsValidGameId(id)) << id;
    }
}

TEST(GameListData, RoundTripsAndSkipsWhatIsNoId) {
    const std::vector<std::string> games = {"GameA", "game.b", "C_3"};
    const std::string data = GameListData(games);
    EXPECT_EQ(data, std::string("GameA\0game.b\0C_3\0\0", 18));
    EXPECT_EQ(GamesFromData(data.data(), data.size()), games);
    EXPECT_EQ(GameListData({}), std::string("\0", 1));
    // Written by someone else: a bad entry, an empty one, no final zero.
    const std::string foreign("GameA\0bad id\0\0Last", 18);
    EXPECT_EQ(GamesFromData(foreign.data(), foreign.size()),
              (std::vector<std::string>{"GameA", "Last"}));
    EXPECT_EQ(JoinGames(games), "GameA, game.b, C_3");
}

}  // namespace
