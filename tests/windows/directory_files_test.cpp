// The directory-relative file calls of the Windows build (under Wine here),
// call by call with their result and last error, a sentinel set before each:
// the same contract that the Linux layer's tests hold (names inside an open
// directory, nothing followed, temporary files renamed into place).
// Each test works in a scratch directory of its own under %TEMP%.
#include "platform/win32.h"  // first: winsock2.h before anything brings windows.h

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

class DirectoryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        root_ = std::string(temp) + "tg_directory_files_" + std::to_string(GetCurrentProcessId()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr)) << GetLastError();
        directory_ = OpenDirectoryNoFollowA(root_.c_str());
        ASSERT_NE(directory_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override {
        if (directory_ != INVALID_HANDLE_VALUE) CloseHandle(directory_);
        // Whatever a test left: files, then the directories, deepest first.
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((root_ + "\\*").c_str(), &entry);
        while (find != INVALID_HANDLE_VALUE) {
            const std::string path = root_ + "\\" + entry.cFileName;
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA(path.c_str());
            else if (entry.cFileName[0] != '.')
                RemoveDirectoryA(path.c_str());
            if (!FindNextFileA(find, &entry)) break;
        }
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
        RemoveDirectoryA(root_.c_str());
    }

    void WriteFile(const std::string& name, const std::string& text) const {
        HANDLE file = CreateFileA((root_ + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::string ReadFile(const std::string& name) const {
        HANDLE file = CreateFileA((root_ + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<missing>";
        char buffer[256];
        DWORD read = 0;
        ::ReadFile(file, buffer, sizeof buffer, &read, nullptr);
        CloseHandle(file);
        return std::string(buffer, read);
    }
    bool Exists(const std::string& name) const {
        return GetFileAttributesA((root_ + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::string root_;
    HANDLE directory_ = INVALID_HANDLE_VALUE;
};

// Calls that are refused, each with its last error.
TEST_F(DirectoryFiles, RefusalsGiveTheirErrors) {
    WriteFile("file", "x");
    ASSERT_TRUE(CreateDirectoryA((root_ + "\\sub").c_str(), nullptr));
    struct Case {
        const char* what;
        bool refused;
        DWORD error;
    };
    auto handleCase = [](const char* what, HANDLE h) {
        const DWORD error = GetLastError();
        const bool refused = h == INVALID_HANDLE_VALUE;
        if (!refused) CloseHandle(h);
        return Case{what, refused, error};
    };
    auto boolCase = [](const char* what, BOOL ok) { return Case{what, !ok, GetLastError()}; };
    const std::string file = root_ + "\\file";
    const std::pair<Case, DWORD> cases[] = {
        {(SetLastError(kSentinel),
          handleCase("open a file as directory", OpenDirectoryNoFollowA(file.c_str()))),
         ERROR_CANT_ACCESS_FILE},
        {(SetLastError(kSentinel),
          handleCase("subdirectory over a file", OpenSubdirectoryA(directory_, "file", TRUE))),
         ERROR_CANT_ACCESS_FILE},
        {(SetLastError(kSentinel),
          handleCase("subdirectory with a separator", OpenSubdirectoryA(directory_, "a\\b", TRUE))),
         ERROR_INVALID_PARAMETER},
        {(SetLastError(kSentinel), handleCase("missing subdirectory, not created",
                                              OpenSubdirectoryA(directory_, "none", FALSE))),
         ERROR_FILE_NOT_FOUND},
        {(SetLastError(kSentinel),
          handleCase("open a directory as file", OpenFileInA(directory_, "sub"))),
         ERROR_CANT_ACCESS_FILE},
        {(SetLastError(kSentinel),
          handleCase("open a missing file", OpenFileInA(directory_, "none"))),
         ERROR_FILE_NOT_FOUND},
        {(SetLastError(kSentinel),
          boolCase("rename onto a directory", MoveFileInA(directory_, "file", "sub"))),
         ERROR_CANT_ACCESS_FILE},
        {(SetLastError(kSentinel),
          boolCase("delete a missing file", DeleteFileInA(directory_, "none"))),
         ERROR_FILE_NOT_FOUND},
        {(SetLastError(kSentinel),
          boolCase("delete a directory", DeleteFileInA(directory_, "sub"))),
         ERROR_ACCESS_DENIED},
    };
    for (const auto& [result, expected] : cases) {
        EXPECT_TRUE(result.refused) << result.what;
        EXPECT_EQ(result.error, expected) << result.what;
    }
    EXPECT_TRUE(Exists("file") && Exists("sub"));
}

TEST_F(DirectoryFiles, TemporaryFileIsRenamedOverItsTarget) {
    WriteFile("target.txt", "old");
    char name[MAX_PATH] = "";
    SetLastError(kSentinel);
    HANDLE file = CreateTemporaryFileInA(directory_, name, sizeof name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(std::string(name), ".tgpack." + std::to_string(GetCurrentProcessId()) + "~0");
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "new", 3, &written, nullptr));
    EXPECT_TRUE(SetFileRunnable(file, FALSE));
    // Nobody else opens it while it is written.
    EXPECT_EQ(CreateFileA((root_ + "\\" + name).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_TRUE(CloseHandle(file));

    char second[MAX_PATH] = "";
    HANDLE other = CreateTemporaryFileInA(directory_, second, sizeof second);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_STRNE(second, name);  // the name is held: the next one is taken
    CloseHandle(other);
    char tiny[4];
    SetLastError(kSentinel);
    EXPECT_EQ(CreateTemporaryFileInA(directory_, tiny, sizeof tiny), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    SetLastError(kSentinel);
    ASSERT_TRUE(MoveFileInA(directory_, name, "target.txt")) << GetLastError();
    EXPECT_EQ(ReadFile("target.txt"), "new");
    EXPECT_FALSE(Exists(name));
    EXPECT_TRUE(DeleteFileInA(directory_, second));
    EXPECT_FALSE(Exists(second));
}

// A program gets a protected DACL of its own (dacl_rights_test.cpp checks
// what it holds): the temporary file's handle may set it. Wine keeps no DACL
// set on a file; it shows one of its own, made from the file's mode.
TEST_F(DirectoryFiles, AProgramsDaclIsSetOnItsHandle) {
    char name[MAX_PATH] = "";
    HANDLE file = CreateTemporaryFileInA(directory_, name, sizeof name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    SetLastError(kSentinel);
    EXPECT_TRUE(SetFileRunnable(file, TRUE)) << GetLastError();
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileInA(directory_, name));
}

// A path is opened one part at a time: "." and ".." are worked out, a part
// that is a file fails, and so does a reparse point on the way (a link to a
// folder that another user could have made or changed), not only at the end.
TEST_F(DirectoryFiles, APathIsOpenedPartByPart) {
    WriteFile("file", "x");
    ASSERT_TRUE(CreateDirectoryA((root_ + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((root_ + "\\sub\\inner").c_str(), nullptr));
    SetLastError(kSentinel);
    HANDLE opened = OpenDirectoryNoFollowA((root_ + "\\sub\\..\\.\\sub\\inner\\").c_str());
    EXPECT_NE(opened, INVALID_HANDLE_VALUE) << GetLastError();
    if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
    SetLastError(kSentinel);
    EXPECT_EQ(OpenDirectoryNoFollowA((root_ + "\\file\\inner").c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));

    // A link that leads there when followed (Wine 8 makes one that leads
    // nowhere: the rest is for Windows).
    const bool linked = CreateSymbolicLinkA((root_ + "\\link").c_str(), (root_ + "\\sub").c_str(),
                                            SYMBOLIC_LINK_FLAG_DIRECTORY);
    HANDLE followed = CreateFileA((root_ + "\\link\\inner").c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (followed == INVALID_HANDLE_VALUE) {
        if (linked) RemoveDirectoryA((root_ + "\\link").c_str());
        GTEST_SKIP() << "no directory link that can be followed here";
    }
    CloseHandle(followed);
    for (const char* through : {"\\link", "\\link\\inner"}) {
        SetLastError(kSentinel);
        EXPECT_EQ(OpenDirectoryNoFollowA((root_ + through).c_str()), INVALID_HANDLE_VALUE)
            << through;
        // Windows says what it met; Wine says the name is not found there.
        EXPECT_TRUE(GetLastError() == ERROR_CANT_ACCESS_FILE ||
                    GetLastError() == ERROR_FILE_NOT_FOUND)
            << through << ": " << GetLastError();
    }
    RemoveDirectoryA((root_ + "\\link").c_str());
}

TEST_F(DirectoryFiles, AttributesAndSubdirectories) {
    SetLastError(kSentinel);
    EXPECT_EQ(GetFileAttributesInA(directory_, "none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE sub = OpenSubdirectoryA(directory_, "tg", TRUE);
    ASSERT_NE(sub, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE again = OpenSubdirectoryA(directory_, "tg", TRUE);  // already there: opened
    ASSERT_NE(again, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(again);
    EXPECT_TRUE(GetFileAttributesInA(directory_, "tg") & FILE_ATTRIBUTE_DIRECTORY);
    // A name inside the subdirectory's handle lands in the subdirectory.
    char name[MAX_PATH];
    HANDLE file = CreateTemporaryFileInA(sub, name, sizeof name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(MoveFileInA(sub, name, "inside.dat"));
    EXPECT_TRUE(Exists("tg\\inside.dat"));
    EXPECT_FALSE(GetFileAttributesInA(directory_, "tg\\inside.dat") != INVALID_FILE_ATTRIBUTES);
    HANDLE opened = OpenFileInA(sub, "inside.dat");
    EXPECT_NE(opened, INVALID_HANDLE_VALUE);
    CloseHandle(opened);
    EXPECT_TRUE(DeleteFileInA(sub, "inside.dat"));
    CloseHandle(sub);
}

TEST_F(DirectoryFiles, LeftoversOfOtherProcessesAreRemoved) {
    const std::string own = ".tgpack." + std::to_string(GetCurrentProcessId()) + "~7";
    WriteFile(".tgpack.1~0", "x");
    WriteFile(".tgpack.99999~3", "x");
    WriteFile(own, "x");
    WriteFile(".tgpack.notapid", "x");
    WriteFile("keep.txt", "x");
    EXPECT_EQ(RemoveLeftoverTemporaryFilesIn(directory_), 2u);
    EXPECT_FALSE(Exists(".tgpack.1~0"));
    EXPECT_FALSE(Exists(".tgpack.99999~3"));
    EXPECT_TRUE(Exists(own) && Exists(".tgpack.notapid") && Exists("keep.txt"));
    // Listed again from the start: nothing more to remove.
    EXPECT_EQ(RemoveLeftoverTemporaryFilesIn(directory_), 0u);
}

TEST_F(DirectoryFiles, RunningProgramFileIsThisProgram) {
    HANDLE program = OpenRunningProgramFile();
    ASSERT_NE(program, INVALID_HANDLE_VALUE) << GetLastError();
    char header[2] = {};
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(program, header, 2, &read, nullptr));
    EXPECT_EQ(std::string(header, read), "MZ");
    CloseHandle(program);
}

}  // namespace
