// The application-data folder (shell32 SHGetFolderPathA) against a scratch
// machine: its path inside the machine, creation on request with the user's
// ownership, the refusals, and a path too long for MAX_PATH.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "scratch_machine.h"
#include "wincompat/machine.h"
#include "wincompat/windows.h"

namespace {

using namespace tgtest;

std::string LoginName() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : std::to_string(geteuid());
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

class ShellFoldersTest : public ::testing::Test {
  protected:
    std::string Profile(const std::string& user) const {
        return machine_.root() + "/Users/" + user;
    }
    std::string AppData(const std::string& user) const {
        return Profile(user) + "/AppData/Roaming";
    }

    ScratchMachine machine_;
};

TEST_F(ShellFoldersTest, AppDataIsInTheMachineAndMadeOnRequest) {
    const std::string expected = AppData(LoginName());
    char path[MAX_PATH];
    memset(path, 'x', sizeof path);
    // Missing and not to be created: its path all the same, and nothing made.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE);
    EXPECT_EQ(path, expected);
    EXPECT_FALSE(FileExists(machine_.root() + "/Users"));

    memset(path, 'x', sizeof path);
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                               SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(path, expected);
    for (const std::string& dir :
         {Profile(LoginName()), Profile(LoginName()) + "/AppData", expected}) {
        const struct stat st = StatOf(dir);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
        EXPECT_EQ(st.st_uid, geteuid()) << dir;
    }
    EXPECT_EQ(StatOf(machine_.root() + "/Users").st_mode & 07777, 01777u);
    EXPECT_TRUE(FileExists(machine_.systemDirectory()));

    memset(path, 'x', sizeof path);
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, path), S_OK);
    EXPECT_EQ(path, expected);
}

TEST_F(ShellFoldersTest, RefusesWhatItDoesNotKnow) {
    int token = 0;
    struct Case {
        const char* what;
        int folder;
        HANDLE token;
        DWORD flags;
    } cases[] = {
        {"another folder (local application data)", 0x001c | CSIDL_FLAG_CREATE, nullptr, 0},
        {"another folder (documents)", 0x0005, nullptr, 0},
        {"an unknown flag on the folder", CSIDL_APPDATA | 0x4000, nullptr, 0},
        {"another user's token", CSIDL_APPDATA | CSIDL_FLAG_CREATE, &token, 0},
        {"an unknown type", CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 2},
    };
    for (const Case& c : cases) {
        char path[MAX_PATH];
        memset(path, 'x', sizeof path);
        EXPECT_EQ(SHGetFolderPathA(nullptr, c.folder, c.token, c.flags, path), E_INVALIDARG)
            << c.what;
        EXPECT_STREQ(path, "") << c.what;
    }
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, nullptr),
              E_INVALIDARG);
    EXPECT_FALSE(FileExists(machine_.root() + "/Users"));
}

TEST_F(ShellFoldersTest, APathOverMaxPathIsRefusedAndNothingIsMade) {
    // Roots whose folder path is 259 characters (it fits with its
    // terminator) and 260 (it does not).
    const std::string tail = "/Users/" + LoginName() + "/AppData/Roaming";
    for (const size_t length : {size_t{MAX_PATH - 1}, size_t{MAX_PATH}}) {
        SCOPED_TRACE(length);
        const std::string prefix = machine_.root() + "/r";
        const std::string root = prefix + std::string(length - tail.size() - prefix.size(), 'd');
        ASSERT_EQ((root + tail).size(), length);
        setenv("WINCOMPAT_ROOT", root.c_str(), 1);
        wincompat::ResetMachine();
        char path[MAX_PATH];
        memset(path, 'x', sizeof path);
        const HRESULT result = SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                                SHGFP_TYPE_CURRENT, path);
        if (length < MAX_PATH) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(path, root + tail);
            EXPECT_TRUE(FileExists(root + tail));
        } else {
            EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
            EXPECT_STREQ(path, "");
            EXPECT_FALSE(FileExists(root));
        }
    }
}

// Another user, in a child process: whether it made its folder, and the
// folder's path.
std::string AppDataOfUser(uid_t uid) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "<no pipe>";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        char path[MAX_PATH] = "<failed>";
        if (setgid(65534) == 0 && setuid(uid) == 0) {
            SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                             SHGFP_TYPE_CURRENT, path);
        }
        const ssize_t written = write(pipeFds[1], path, strlen(path));
        _exit(written < 0);
    }
    close(pipeFds[1]);
    std::string path;
    char chunk[256];
    for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;) path.append(chunk, got);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return path;
}

TEST_F(ShellFoldersTest, EachUserMakesTheirOwnProfile) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs the administrator";
    char path[MAX_PATH];
    // The administrator's first use makes the machine and its Users directory.
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                               SHGFP_TYPE_CURRENT, path),
              S_OK);
    const uid_t nameless = 54321;
    ASSERT_EQ(getpwuid(nameless), nullptr) << "uid " << nameless << " has a name here";
    const passwd* nobody = getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    struct Case {
        uid_t uid;
        std::string user;  // the profile's name
    } cases[] = {{65534, nobody->pw_name}, {nameless, std::to_string(nameless)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(AppDataOfUser(c.uid), AppData(c.user));
        EXPECT_EQ(StatOf(AppData(c.user)).st_uid, c.uid);
        EXPECT_EQ(StatOf(Profile(c.user)).st_uid, c.uid);
    }
}

// What another user put at the administrator's profile (a link, a directory
// of theirs) is moved aside, nothing written through it, and the profile made
// anew; the administrator's own link there is refused, as is another user
// who finds their profile's name taken.
TEST_F(ShellFoldersTest, AProfileTakenByAnotherUserIsTakenBackByTheAdministratorOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a directory away needs the administrator";
    const std::string users = machine_.root() + "/Users";
    const std::string elsewhere = machine_.root() + "/elsewhere";
    struct Case {
        const char* what;
        uid_t owner;  // of what is put at the profile's name
        bool directory;
        HRESULT result;
    } cases[] = {
        {"a link of another user", 65534, false, S_OK},
        {"a directory of another user", 65534, true, S_OK},
        {"a link of the administrator's", 0, false, E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(users);
        RemoveTree(elsewhere);
        ASSERT_EQ(mkdir(users.c_str(), 01777), 0);
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        const std::string profile = Profile(LoginName());
        ASSERT_EQ(c.directory ? mkdir(profile.c_str(), 0700)
                              : symlink(elsewhere.c_str(), profile.c_str()),
                  0);
        ASSERT_EQ(lchown(profile.c_str(), c.owner, c.owner), 0);
        char path[MAX_PATH];
        EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                   SHGFP_TYPE_CURRENT, path),
                  c.result);
        EXPECT_FALSE(FileExists(elsewhere + "/AppData"));
        if (c.result != S_OK) {
            EXPECT_STREQ(path, "");
            continue;
        }
        EXPECT_EQ(path, AppData(LoginName()));
        const struct stat made = StatOf(profile);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_uid, 0u);
        EXPECT_EQ(StatOf(profile + ".moved-1").st_uid, c.owner);
    }

    const uid_t nameless = 54321;
    RemoveTree(users);
    ASSERT_EQ(mkdir(users.c_str(), 0755), 0);
    ASSERT_EQ(chmod(users.c_str(), 01777), 0);
    const std::string taken = Profile(std::to_string(nameless));
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    EXPECT_EQ(AppDataOfUser(nameless), "");
    EXPECT_EQ(StatOf(taken).st_uid, 65534u);
    EXPECT_FALSE(FileExists(taken + ".moved-1"));
}

// The users' directory opens to others only once the administrator's own
// profile is in it: a machine whose Users directory was left private holds
// the profile and is opened by the next call.
TEST_F(ShellFoldersTest, TheUsersDirectoryOpensOnceTheProfileIsIn) {
    const std::string users = machine_.root() + "/Users";
    ASSERT_EQ(mkdir(users.c_str(), 0700), 0);
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                               SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(StatOf(users).st_mode & 07777, 01777u);
    EXPECT_EQ(StatOf(Profile(LoginName())).st_uid, geteuid());
}

}  // namespace
