// File handle conformance: CreateFileA's dispositions and rights, ReadFile
// and WriteFile, links opened as themselves, FIFOs that must not hold the
// open, directories, file types and information, CreateDirectoryA and
// GetLocalTime; each call with its result and last error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <ostream>
#include <string>
#include <tuple>

#include "scratch_machine.h"
#include "wincompat/windows.h"

namespace {

using tgtest::FileExists;

constexpr DWORD kSentinel = 0xdeadbeef;
const std::string kOld = "old content";

class FileHandlesTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = tgtest::MakeTempDirectory("tgfiles."); }
    void TearDown() override {
        for (HANDLE handle : handles_) CloseHandle(handle);
        tgtest::RemoveTree(dir_);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
        SetLastError(kSentinel);
        HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                    flags | FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) handles_.push_back(handle);
        return handle;
    }

    static std::string ReadAll(HANDLE handle) {
        std::string bytes;
        char buffer[7];  // small, so that reads take several turns
        for (;;) {
            DWORD got = 0;
            EXPECT_TRUE(ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) << GetLastError();
            if (got == 0) return bytes;
            bytes.append(buffer, got);
        }
    }

    static bool Write(HANDLE handle, const std::string& bytes) {
        DWORD written = 0;
        BOOL ok =
            WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        return ok && written == bytes.size();
    }

    std::string dir_;
    std::vector<HANDLE> handles_;
};

struct DispositionCase {
    const char* name;
    DWORD access;
    DWORD disposition;
    bool existsBefore;
    bool opens;
    DWORD lastError;
    const char* contentAfter;  // null: no file
};

// A failing case names itself rather than showing its bytes.
void PrintTo(const DispositionCase& c, std::ostream* os) {
    *os << c.name << " (access 0x" << std::hex << c.access << std::dec << ", disposition "
        << c.disposition << (c.existsBefore ? ", on an existing file)" : ", on no file)");
}

class CreateFileDisposition : public FileHandlesTest,
                              public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(CreateFileDisposition, OpensOrCreatesAsWindowsDoes) {
    const DispositionCase& c = GetParam();
    const std::string path = Path("file");
    if (c.existsBefore) tgtest::WriteFile(path, kOld);
    HANDLE handle = Open(path, c.access, c.disposition);
    EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.lastError);
    if (c.contentAfter) {
        EXPECT_EQ(tgtest::ReadFile(path), c.contentAfter);
    } else {
        EXPECT_FALSE(FileExists(path));
    }
}

const DispositionCase kDispositionCases[] = {
    {"CreateNewMissing", GENERIC_WRITE, CREATE_NEW, false, true, 0, ""},
    {"CreateNewExisting", GENERIC_WRITE, CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old content"},
    {"CreateAlwaysMissing", GENERIC_WRITE, CREATE_ALWAYS, false, true, 0, ""},
    {"CreateAlwaysExisting", GENERIC_WRITE, CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
    {"OpenExistingMissing", GENERIC_READ, OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
     nullptr},
    {"OpenExistingExisting", GENERIC_READ, OPEN_EXISTING, true, true, 0, "old content"},
    {"OpenAlwaysMissing", GENERIC_READ, OPEN_ALWAYS, false, true, 0, ""},
    {"OpenAlwaysExisting", GENERIC_READ, OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS,
     "old content"},
    {"TruncateExisting", GENERIC_WRITE, TRUNCATE_EXISTING, true, true, 0, ""},
    {"TruncateMissing", GENERIC_WRITE, TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
     nullptr},
    {"TruncateWithoutWriteRight", GENERIC_READ, TRUNCATE_EXISTING, true, false,
     ERROR_INVALID_PARAMETER, "old content"},
    {"NoSuchDisposition", GENERIC_READ, 0, true, false, ERROR_INVALID_PARAMETER, "old content"},
};
INSTANTIATE_TEST_SUITE_P(Files, CreateFileDisposition, ::testing::ValuesIn(kDispositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileHandlesTest, MissingDirectoryIsAPathError) {
    EXPECT_EQ(Open(Path("no/such/file"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileHandlesTest, WrittenBytesReadBack) {
    const std::string bytes = "0123456789abcdefghij";
    HANDLE out = Open(Path("f"), GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(out, bytes));
    EXPECT_TRUE(FlushFileBuffers(out));
    HANDLE in = Open(Path("f"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(in), bytes);
    // At the end a read succeeds with no bytes.
    char byte;
    DWORD got = 99;
    EXPECT_TRUE(ReadFile(in, &byte, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);
}

TEST_F(FileHandlesTest, RightsAreChecked) {
    tgtest::WriteFile(Path("f"), kOld);
    HANDLE reader = Open(Path("f"), GENERIC_READ, OPEN_EXISTING);
    HANDLE writer = Open(Path("f"), GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    char buffer[4];
    SetLastError(kSentinel);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(kSentinel);
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(kSentinel);
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// FILE_APPEND_DATA alone writes at the end, whatever another writer did.
TEST_F(FileHandlesTest, AppendDataAppends) {
    tgtest::WriteFile(Path("log"), "one\n");
    HANDLE first = Open(Path("log"), FILE_APPEND_DATA, OPEN_ALWAYS);
    HANDLE second = Open(Path("log"), FILE_APPEND_DATA, OPEN_ALWAYS);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(first, "two\n"));
    EXPECT_TRUE(Write(second, "three\n"));
    EXPECT_TRUE(Write(first, "four\n"));
    EXPECT_EQ(tgtest::ReadFile(Path("log")), "one\ntwo\nthree\nfour\n");
}

// Only a program's name makes a new file runnable; a log is its writer's
// alone; a directory is open to read. The modes are the same whatever the
// umask of the process that makes them.
TEST_F(FileHandlesTest, NewFileModesFollowTheNameWhateverTheUmask) {
    const std::tuple<const char*, mode_t> kCases[] = {
        {"TessSvcB.exe", 0755}, {"Setup.EXE", 0755},    {"TessSvcK.sys", 0644},
        {"client.dll", 0644},   {"TessSvcA.log", 0600}, {"tgsvc.LOG", 0600},
    };
    for (const mode_t mask : {mode_t{000}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = umask(mask);
        const std::string folder = Path("made" + std::to_string(mask));
        EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        for (const auto& [name, mode] : kCases) {
            const std::string path = folder + "/" + name;
            HANDLE out = Open(path, GENERIC_WRITE, CREATE_NEW);
            EXPECT_NE(out, INVALID_HANDLE_VALUE) << name;
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, mode) << name;
        }
        umask(previous);
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
}

// Without the flag a link is followed; with FILE_FLAG_OPEN_REPARSE_POINT the
// handle is the link's own: marked as a reparse point, no bytes to read,
// nothing can be written.
TEST_F(FileHandlesTest, LinkOpensAsItselfOnRequest) {
    tgtest::WriteFile(Path("target"), kOld);
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);

    HANDLE followed = Open(Path("link"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(followed, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(followed), kOld);

    for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
        HANDLE link = Open(Path("link"), access, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        ASSERT_NE(link, INVALID_HANDLE_VALUE) << GetLastError();
        BY_HANDLE_FILE_INFORMATION info{};
        ASSERT_TRUE(GetFileInformationByHandle(link, &info));
        EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        EXPECT_EQ(ReadAll(link), "");
        DWORD written = 0;
        SetLastError(kSentinel);
        EXPECT_FALSE(WriteFile(link, "x", 1, &written, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(tgtest::ReadFile(Path("target")), kOld);

    HANDLE plain = Open(Path("target"), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(plain, &info));
    EXPECT_FALSE(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(ReadAll(plain), kOld);
}

// A FIFO without a writer would hold a plain open(2) for ever.
TEST_F(FileHandlesTest, FifoOpensAtOnceAndIsAPipe) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    HANDLE fifo = Open(Path("fifo"), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(fifo, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(GetFileType(fifo), static_cast<DWORD>(FILE_TYPE_PIPE));
}

TEST_F(FileHandlesTest, FileTypes) {
    tgtest::WriteFile(Path("f"), kOld);
    HANDLE file = Open(Path("f"), GENERIC_READ, OPEN_EXISTING);
    HANDLE device = Open("/dev/null", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(file), static_cast<DWORD>(FILE_TYPE_DISK));
    EXPECT_EQ(GetFileType(device), static_cast<DWORD>(FILE_TYPE_CHAR));
    // Regular by their mode, made up by the kernel as they are read.
    for (const char* made : {"/proc/self/status", "/sys/kernel/uevent_seqnum"}) {
        HANDLE pseudo = Open(made, GENERIC_READ, OPEN_EXISTING);
        ASSERT_NE(pseudo, INVALID_HANDLE_VALUE) << made;
        EXPECT_EQ(GetFileType(pseudo), static_cast<DWORD>(FILE_TYPE_CHAR)) << made;
    }
    SetLastError(kSentinel);
    EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(0x7777)), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileHandlesTest, DirectoryOpensOnlyWithBackupSemantics) {
    EXPECT_EQ(Open(dir_, GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE directory = Open(dir_, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(directory, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(directory, &info));
    EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileHandlesTest, InformationOfAFile) {
    tgtest::WriteFile(Path("f"), std::string(5000, 'x'));
    ASSERT_EQ(chmod(Path("f").c_str(), 0444), 0);
    HANDLE file = Open(Path("f"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(file, &info));
    EXPECT_EQ(info.nFileSizeLow, 5000u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(info.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // FILETIME counts 100 ns steps from 1601: a file written now lies after 2020.
    const unsigned long long written =
        (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    EXPECT_GT(written, 132223104000000000ULL);
}

TEST_F(FileHandlesTest, ClosedHandleIsInvalid) {
    HANDLE file = Open(Path("f"), GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    handles_.clear();
    EXPECT_TRUE(CloseHandle(file));
    DWORD count = 0;
    SetLastError(kSentinel);
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(kSentinel);
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileHandlesTest, CreateDirectory) {
    EXPECT_TRUE(CreateDirectoryA(Path("d").c_str(), nullptr));
    SetLastError(kSentinel);
    EXPECT_FALSE(CreateDirectoryA(Path("d").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    SetLastError(kSentinel);
    EXPECT_FALSE(CreateDirectoryA(Path("x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

auto Fields(const tm& t) {
    return std::make_tuple(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                           t.tm_sec);
}

TEST(LocalTime, LiesBetweenTwoReadingsOfTheClock) {
    tm before{}, after{};
    time_t now = time(nullptr);
    localtime_r(&now, &before);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    now = time(nullptr);
    localtime_r(&now, &after);
    auto read = std::make_tuple(int{local.wYear}, int{local.wMonth}, int{local.wDay},
                                int{local.wHour}, int{local.wMinute}, int{local.wSecond});
    EXPECT_LE(Fields(before), read);
    EXPECT_LE(read, Fields(after));
    EXPECT_LT(local.wMilliseconds, 1000);
    EXPECT_LT(local.wDayOfWeek, 7);
}

}  // namespace
