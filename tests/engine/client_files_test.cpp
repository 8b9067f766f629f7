// The game client file step: the twelve files and the configuration, with
// existing files kept on request, and each failure on a line of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/client_files.h"
#include "text_target.h"

namespace {

namespace fs = std::filesystem;

// Runs InstallClientFiles on a scratch game directory and checks its returned flag, the exact
// progress text and the files on disk. Component reads the expected bytes from the build
// directory, and Tg reads the installed ones below game, so a test that reassigns game moves its
// later checks along with it. Both labels are padded to 35 columns, 26 characters and nine blanks,
// and the result word follows directly.
const std::string kLabelDlls = "Installing Tessaguard DLLs         ";
const std::string kLabelClient = "Enabling Tessaguard Client         ";

std::string Component(const std::string& name) {
    return tgtest::ReadFile(std::string(TG_BUILD_DIR) + "/components/" + name);
}

class ClientFilesTest : public TextTargetTest {
  protected:
    // Only the game directory is made here, so the install has to create tg with its dll and htm
    // folders itself.
    void SetUp() override {
        TextTargetTest::SetUp();
        game = machine.root() + "/Games/Ashen Meridian";
        fs::create_directories(game);
    }

    std::string Tg(const std::string& name) const { return tgtest::ReadFile(game + "/tg/" + name); }

    std::string game;
};

TEST_F(ClientFilesTest, TwelveFilesAndTheConfiguration) {
    EXPECT_TRUE(InstallClientFiles(text, game, false));
    EXPECT_EQ(Text(), kLabelDlls + "OK\n" + kLabelClient + "OK\n");

    const std::string client = Component("tgcl.dll"), guard = Component("tgag.dll"),
                      server = Component("tgsv.dll");
    // An empty component would equal an equally empty installed file, and the comparisons below
    // would prove nothing.
    ASSERT_FALSE(client.empty());
    EXPECT_EQ(Tg("tgsv.dll"), server);
    EXPECT_EQ(Tg("dll/kt001842.dll"), server);
    // One component is installed under several names: client and guard three times each, server
    // twice. With the data file and three pages that makes twelve.
    for (const char* name : {"tgcls.dll", "tgcl.dll", "dll/kq002284.dll"})
        EXPECT_EQ(Tg(name), client) << name;
    for (const char* name : {"tgags.dll", "tgag.dll", "dll/kr001374.dll"})
        EXPECT_EQ(Tg(name), guard) << name;
    EXPECT_EQ(Tg("tgns_c.dat"), Component("tgns_c.dat"));
    for (const char* page : {"kt001842.htm", "kq002284.htm", "kr001374.htm"}) {
        EXPECT_EQ(Tg(std::string("htm/") + page), Component(page)) << page;
    }
    EXPECT_EQ(Tg("tgclgame.cfg"), "cl_tessaguard 1\r\n");
}

TEST_F(ClientFilesTest, NoOverwriteKeepsExistingFilesSilentlyAndRewritesTheConfiguration) {
    // The switch protects tgsv.dll but not the configuration, whose player line is lost because
    // the file is rewritten whole.
    fs::create_directories(game + "/tg");
    tgtest::WriteFile(game + "/tg/tgsv.dll", "the game's own build");
    tgtest::WriteFile(game + "/tg/tgclgame.cfg", "cl_tessaguard 0\nname player\n");
    EXPECT_TRUE(InstallClientFiles(text, game, true)) << "kept files count as written";
    EXPECT_EQ(Text(), kLabelDlls + "OK\n" + kLabelClient + "OK\n");
    EXPECT_EQ(Tg("tgsv.dll"), "the game's own build");
    EXPECT_EQ(Tg("tgcl.dll"), Component("tgcl.dll"));
    EXPECT_EQ(Tg("tgclgame.cfg"), "cl_tessaguard 1\r\n");

    InstallClientFiles(text, game, false);
    EXPECT_EQ(Tg("tgsv.dll"), Component("tgsv.dll")) << "replaced without the switch";
}

// The first stage prints its error and still closes with OK on the next line, while the
// configuration stage ends at its error.
TEST_F(ClientFilesTest, MissingGameDirectoryGivesItsTwoLines) {
    EXPECT_FALSE(InstallClientFiles(text, game + "/missing", false));
    EXPECT_EQ(Text(), kLabelDlls + "ERROR - Install drectory doesn't exist\nOK\n" + kLabelClient +
                          "ERROR - Failed to write tgclgame.cfg\n");
    EXPECT_FALSE(fs::exists(game + "/missing"));
}

TEST_F(ClientFilesTest, EachFailureStandsOnItsOwnLine) {
    // Directories where two files should go; a game path that is no format.
    game = machine.root() + "/Games/100%s %n ünïcödé";
    // A directory cannot be replaced by a file of the same name, so exactly these two writes fail.
    // This call also creates the new game directory, which SetUp did not.
    fs::create_directories(game + "/tg/tgsv.dll");
    fs::create_directories(game + "/tg/htm/kt001842.htm");
    EXPECT_FALSE(InstallClientFiles(text, game, false));
    // The first message carries a bare file name and the second the full path, whose percent signs
    // must come out unchanged.
    EXPECT_EQ(Text(), kLabelDlls + "ERROR - Failed to extract tgsv.dll\n" +
                          "ERROR - Failed to extract " + game + "/tg/htm/kt001842.htm\n" + "OK\n" +
                          kLabelClient + "OK\n");
    EXPECT_EQ(Tg("tgcls.dll"), Component("tgcl.dll")) << "the rest is still written";
    EXPECT_EQ(Tg("tgclgame.cfg"), "cl_tessaguard 1\r\n");
}

// The path exists but is no directory, and the result has to match that of a missing one.
TEST_F(ClientFilesTest, GameDirectoryThatIsAFileWritesNothing) {
    tgtest::WriteFile(game + "/file", "x");
    EXPECT_FALSE(InstallClientFiles(text, game + "/file", false));
    EXPECT_EQ(Text(), kLabelDlls + "ERROR - Install drectory doesn't exist\nOK\n" + kLabelClient +
                          "ERROR - Failed to write tgclgame.cfg\n");
    EXPECT_EQ(tgtest::ReadFile(game + "/file"), "x");
}

}  // namespace
