// The payload pack and ExtractPayload: every packed entry against the
// component file it was made from, a table of hand-made entries (built here
// with zlib) through both branches and every refusal, and faults in the file
// system (missing or read-only directories, read-only targets, a file size
// limit that cuts writes short). After every call the target directory is
// listed: a failure must leave the old file whole, or no file, and never a
// temporary one.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "component_version.h"
#include "payload/tgpack.h"
#include "payload/tgpack_sources.h"
#include "platform/authenticity.h"
#include "platform/payload.h"
#include "scratch_machine.h"

namespace {

namespace fs = std::filesystem;
using tgtest::FileExists;
using tgtest::ReadFile;
using tgtest::WriteFile;

constexpr uint32_t kVersionBits = 0x3DCCCCCD;  // 0.1
constexpr float kVersion = std::bit_cast<float>(kVersionBits);
const std::string kOldContent = "the file that was here before the extraction\n";

// ---------------------------------------------------------------------------
// Fixtures

// A directory of its own for each test, removed at the end. wxWidgets' own
// error texts (which the product leaves to wxWidgets) are kept off the output.
class PayloadDirectory : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = tgtest::MakeTempDirectory("tgpayload."); }
    void TearDown() override { tgtest::RemoveTree(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // The names in a directory, so a test sees any temporary left behind.
    static std::set<std::string> Listing(const std::string& dir) {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(dir))
            names.insert(item.path().filename().string());
        return names;
    }

    std::string dir_;
    wxLogNull quiet_;
};

// An entry made in the test: the fields that a caller passes.
struct Entry {
    std::string bytes;  // what `data` points at (may run past storedSize)
    DWORD storedSize = 0;
    DWORD rawSize = 0;
    DWORD compressedFlag = 1;
    float version = kVersion;
};

int Extract(const Entry& entry, const std::string& path) {
    return ExtractPayload(reinterpret_cast<const BYTE*>(entry.bytes.data()), path.c_str(),
                          entry.compressedFlag, entry.version, entry.storedSize, entry.rawSize);
}

int Extract(const PayloadEntry& entry, const std::string& path) {
    return ExtractPayload(entry.data, path.c_str(), entry.compressedFlag, entry.version,
                          entry.storedSize, entry.rawSize);
}

// Text of `length` bytes that spans several inflate buffers and compresses
// like a real file, not like a run of one byte.
std::string SampleText(size_t length) {
    std::string text;
    uint32_t state = 12345;
    while (text.size() < length) {
        state = state * 1103515245 + 12345;
        text += "line " + std::to_string(state % 1000) + " of the sample payload\n";
    }
    text.resize(length);
    return text;
}

const std::string& NewContent() {
    static const std::string content = SampleText(150000);
    return content;
}

// One zlib (windowBits 15) or gzip (31) stream at the default level.
std::string Deflate(const std::string& raw, int windowBits = 15) {
    z_stream stream{};
    EXPECT_EQ(
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    std::string out(deflateBound(&stream, raw.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = raw.size();
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = out.size();
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Entry Compressed(const std::string& stream, DWORD rawSize) {
    return Entry{stream, static_cast<DWORD>(stream.size()), rawSize, 1, kVersion};
}

Entry CompressedNew() {
    return Compressed(Deflate(NewContent()), NewContent().size());
}

Entry StoredNew() {
    return Entry{NewContent(), static_cast<DWORD>(NewContent().size()),
                 static_cast<DWORD>(NewContent().size()), 0, kVersion};
}

// ---------------------------------------------------------------------------
// The packed entries against their component files

struct PackedEntry {
    const char* name;
    const PayloadEntry* entry;
    const char* componentPath;
    const char* imagePath;  // the entry as tgpack laid it out
};

void PrintTo(const PackedEntry& packed, std::ostream* out) {
    *out << packed.name << " (" << packed.componentPath << ")";
}

#define TG_PACKED_ENTRY(symbol, name, file, image) PackedEntry{name, &tgpack::symbol, file, image},
const PackedEntry kPackedEntries[] = {TGPACK_SOURCES(TG_PACKED_ENTRY)};
#undef TG_PACKED_ENTRY

class PackedEntryTest : public PayloadDirectory,
                        public ::testing::WithParamInterface<PackedEntry> {};

std::string PackedName(const ::testing::TestParamInfo<PackedEntry>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

TEST_P(PackedEntryTest, ExtractsToItsComponentByteForByte) {
    const PackedEntry& packed = GetParam();
    std::string component = ReadFile(packed.componentPath);
    ASSERT_FALSE(component.empty()) << packed.componentPath;

    ASSERT_EQ(Extract(*packed.entry, Path(packed.name)), kPayloadWritten);
    EXPECT_EQ(ReadFile(Path(packed.name)), component);
    EXPECT_EQ(Listing(dir_), std::set<std::string>{packed.name});
}

TEST_P(PackedEntryTest, HeaderDescribesTheComponent) {
    const PayloadEntry& entry = *GetParam().entry;
    std::string component = ReadFile(GetParam().componentPath);
    EXPECT_EQ(std::bit_cast<uint32_t>(entry.version), kVersionBits);
    EXPECT_EQ(entry.rawSize, component.size());
    if (entry.compressedFlag == 0) {
        EXPECT_EQ(entry.storedSize, entry.rawSize);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data), entry.storedSize),
                  component);
    } else {
        EXPECT_EQ(entry.compressedFlag, 1u);
        ASSERT_GE(entry.storedSize, 2u);
        EXPECT_EQ(entry.data[0], 0x78);
        EXPECT_EQ(entry.data[1], 0x9C);
    }
}

// The entry image that tgpack writes beside the source: the same header,
// little-endian, then the same bytes.
TEST_P(PackedEntryTest, ImageHoldsTheSameHeaderAndBytes) {
    const PayloadEntry& entry = *GetParam().entry;
    std::string image = ReadFile(GetParam().imagePath);
    ASSERT_EQ(image.size(), 16 + entry.storedSize);
    auto field = [&image](int index) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(image.data()) + 4 * index;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(field(0), kVersionBits);
    EXPECT_EQ(field(1), entry.rawSize);
    EXPECT_EQ(field(2), entry.storedSize);
    EXPECT_EQ(field(3), entry.compressedFlag);
    EXPECT_EQ(0, std::memcmp(image.data() + 16, entry.data, entry.storedSize));
}

// Each entry can be written to up to three paths (tgcl.dll becomes tgcls.dll,
// tgcl.dll and kq002284.dll); the copies must not differ.
TEST_P(PackedEntryTest, ThreePathsGetThreeIdenticalFiles) {
    const PackedEntry& packed = GetParam();
    fs::create_directories(Path("htm"));
    fs::create_directories(Path("dll"));
    const std::string paths[] = {Path("a_copy"), Path("htm/b_copy"), Path("dll/c_copy")};
    for (const std::string& path : paths)
        ASSERT_EQ(Extract(*packed.entry, path), kPayloadWritten) << path;
    std::string component = ReadFile(packed.componentPath);
    for (const std::string& path : paths) EXPECT_EQ(ReadFile(path), component) << path;
}

INSTANTIATE_TEST_SUITE_P(Pack, PackedEntryTest, ::testing::ValuesIn(kPackedEntries), PackedName);

// The pack holds the ten files that the program installs, no more.
TEST(PayloadPack, HoldsTheTenFilesOfTheProgram) {
    std::set<std::string> names;
#define TG_ENTRY_NAME(symbol, name) names.insert(name);
    TGPACK_ENTRIES(TG_ENTRY_NAME)
#undef TG_ENTRY_NAME
    EXPECT_EQ(names, (std::set<std::string>{"TessSvcA.exe", "TessSvcB.exe", "TessSvcK.sys",
                                            "tgcl.dll", "tgsv.dll", "tgag.dll", "tgns_c.dat",
                                            "kq002284.htm", "kt001842.htm", "kr001374.htm"}));
}

// The services and the driver are carried signed: written out, each passes
// the authenticity check that the install and the services make; the
// services may be run (the service manager executes what the install
// writes), the driver image may not.
class SignedEntryTest : public PayloadDirectory,
                        public ::testing::WithParamInterface<PackedEntry> {};

TEST_P(SignedEntryTest, ExtractedFileIsAuthenticAndRunnableWhenAProgram) {
    const PackedEntry& packed = GetParam();
    ASSERT_EQ(Extract(*packed.entry, Path(packed.name)), kPayloadWritten);
    EXPECT_EQ(VerifyFileSignature(Path(packed.name).c_str()), kFileAuthentic);
    struct stat st;
    ASSERT_EQ(stat(Path(packed.name).c_str(), &st), 0);
    const bool program = std::string(packed.name).ends_with(".exe");
    EXPECT_EQ((st.st_mode & 0111) != 0, program) << std::oct << st.st_mode;
}

const PackedEntry kSignedEntries[] = {
    {"TessSvcA.exe", &tgpack::TessSvcA_exe, nullptr, nullptr},
    {"TessSvcB.exe", &tgpack::TessSvcB_exe, nullptr, nullptr},
    {"TessSvcK.sys", &tgpack::TessSvcK_sys, nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Pack, SignedEntryTest, ::testing::ValuesIn(kSignedEntries), PackedName);

TEST(PayloadPack, DataFileIsStoredWith120Bytes) {
    EXPECT_EQ(tgpack::tgns_c_dat.compressedFlag, 0u);
    EXPECT_EQ(tgpack::tgns_c_dat.rawSize, 120u);
    EXPECT_EQ(tgpack::tgns_c_dat.storedSize, 120u);
}

// The client libraries are real shared objects: once written out by
// ExtractPayload, each loads and answers its version query.
class ClientLibraryTest : public PayloadDirectory,
                          public ::testing::WithParamInterface<PackedEntry> {};

TEST_P(ClientLibraryTest, ExtractedLibraryAnswersItsVersionQuery) {
    const PackedEntry& packed = GetParam();
    ASSERT_EQ(Extract(*packed.entry, Path(packed.name)), kPayloadWritten);
    void* library = dlopen(Path(packed.name).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto query = reinterpret_cast<TessaguardComponentVersionFunction>(
        dlsym(library, TESSAGUARD_COMPONENT_VERSION_SYMBOL));
    ASSERT_NE(query, nullptr) << dlerror();
    int major = -1, minor = -1;
    std::string text = query(&major, &minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 992);
    EXPECT_EQ(text.rfind(std::string(packed.name) + " 0.992 (Tessaguard ", 0), 0u) << text;
    dlclose(library);
}

const PackedEntry kClientLibraries[] = {
    {"tgcl.dll", &tgpack::tgcl_dll, nullptr, nullptr},
    {"tgsv.dll", &tgpack::tgsv_dll, nullptr, nullptr},
    {"tgag.dll", &tgpack::tgag_dll, nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Pack, ClientLibraryTest, ::testing::ValuesIn(kClientLibraries),
                         PackedName);

// ---------------------------------------------------------------------------
// Hand-made entries: what is written, what is refused

struct ExtractCase {
    const char* name;
    Entry (*make)();
    int result;
    // Written cases: the file's content afterwards (null means NewContent()).
    std::string (*written)();
    const char* output;  // expected on standard output
};

void PrintTo(const ExtractCase& c, std::ostream* out) {
    *out << c.name;
}

const char kNothing[] = "";
const char kUnknownVersion[] = "Unknown tgpack version (v0)\n";

const ExtractCase kExtractCases[] = {
    {"ZlibStream", [] { return CompressedNew(); }, kPayloadWritten, nullptr, kNothing},
    {"FlagTwoInflates",
     [] {
         Entry e = CompressedNew();
         e.compressedFlag = 2;
         return e;
     },
     kPayloadWritten, nullptr, kNothing},
    {"FlagAllOnesInflates",
     [] {
         Entry e = CompressedNew();
         e.compressedFlag = 0xFFFFFFFF;
         return e;
     },
     kPayloadWritten, nullptr, kNothing},
    {"GzipStreamIsRecognised",
     [] { return Compressed(Deflate(NewContent(), 31), NewContent().size()); }, kPayloadWritten,
     nullptr, kNothing},
    {"BytesPastStoredSizeAreNotRead",
     [] {
         Entry e = CompressedNew();
         e.bytes += "trailing bytes that are no part of the stream";
         return e;
     },
     kPayloadWritten, nullptr, kNothing},
    {"StoredEntry", [] { return StoredNew(); }, kPayloadWritten, nullptr, kNothing},
    {"StoredEntryWritesRawSizeWhateverStoredSize",
     [] {
         Entry e = StoredNew();
         e.storedSize = 3;
         return e;
     },
     kPayloadWritten, nullptr, kNothing},
    {"StoredEntryOfRawSizeBytesOnly",
     [] {
         Entry e = StoredNew();
         e.rawSize = 10;
         return e;
     },
     kPayloadWritten, [] { return NewContent().substr(0, 10); }, kNothing},
    {"EmptyStoredEntry",
     [] {
         return Entry{"", 0, 0, 0, kVersion};
     },
     kPayloadWritten, [] { return std::string(); }, kNothing},
    {"EmptyFileAsZlibStream", [] { return Compressed(Deflate(""), 0); }, kPayloadWritten,
     [] { return std::string(); }, kNothing},
    {"NanVersionIsAccepted",
     [] {
         Entry e = CompressedNew();
         e.version = std::numeric_limits<float>::quiet_NaN();
         return e;
     },
     kPayloadWritten, nullptr, kNothing},
    {"VersionZeroIsRefused",
     [] {
         Entry e = CompressedNew();
         e.version = 0.0f;
         return e;
     },
     kPayloadNotWritten, nullptr, kUnknownVersion},
    {"NegativeZeroVersionIsRefused",
     [] {
         Entry e = CompressedNew();
         e.version = -0.0f;
         return e;
     },
     kPayloadNotWritten, nullptr, kUnknownVersion},
    {"VersionZeroStoredIsRefused",
     [] {
         Entry e = StoredNew();
         e.version = 0.0f;
         return e;
     },
     kPayloadNotWritten, nullptr, kUnknownVersion},
    {"RawSizeBelowTheStreamsLength",
     [] {
         Entry e = CompressedNew();
         e.rawSize -= 1;
         return e;
     },
     kPayloadNotWritten, nullptr, kNothing},
    {"RawSizeAboveTheStreamsLength",
     [] {
         Entry e = CompressedNew();
         e.rawSize += 1;
         return e;
     },
     kPayloadNotWritten, nullptr, kNothing},
    {"CorruptStream",
     [] {
         Entry e = CompressedNew();
         e.bytes[e.bytes.size() / 2] ^= 0x55;
         return e;
     },
     kPayloadNotWritten, nullptr, kNothing},
    {"CorruptChecksum",
     [] {
         Entry e = CompressedNew();
         e.bytes.back() ^= 0x01;
         return e;
     },
     kPayloadNotWritten, nullptr, kNothing},
    {"StreamCutShortByStoredSize",
     [] {
         Entry e = CompressedNew();
         e.storedSize /= 2;
         return e;
     },
     kPayloadNotWritten, nullptr, kNothing},
    {"NotAZlibStream",
     [] {
         Entry e = StoredNew();
         e.compressedFlag = 1;
         return e;
     },
     kPayloadNotWritten, nullptr, kNothing},
    {"NoStoredBytes",
     [] {
         return Entry{"", 0, 5, 1, kVersion};
     },
     kPayloadNotWritten, nullptr, kNothing},
};

// Each case runs into an empty directory and over an existing file.
class ExtractTest : public PayloadDirectory,
                    public ::testing::WithParamInterface<std::tuple<ExtractCase, bool>> {};

TEST_P(ExtractTest, WritesOrLeavesTheTargetAsItWas) {
    const auto& [testCase, fileExists] = GetParam();
    std::string target = Path("target.bin");
    if (fileExists) WriteFile(target, kOldContent);
    Entry entry = testCase.make();

    ::testing::internal::CaptureStdout();
    int result = Extract(entry, target);
    std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, testCase.result);
    EXPECT_EQ(output, testCase.output);
    if (result == kPayloadWritten) {
        EXPECT_EQ(ReadFile(target), testCase.written ? testCase.written() : NewContent());
        EXPECT_EQ(Listing(dir_), std::set<std::string>{"target.bin"});
    } else if (fileExists) {
        EXPECT_EQ(ReadFile(target), kOldContent);
        EXPECT_EQ(Listing(dir_), std::set<std::string>{"target.bin"});
    } else {
        EXPECT_EQ(Listing(dir_), std::set<std::string>{});
    }
}

std::string ExtractCaseName(const ::testing::TestParamInfo<std::tuple<ExtractCase, bool>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "_OverExistingFile" : "_IntoEmptyDirectory");
}

INSTANTIATE_TEST_SUITE_P(Entries, ExtractTest,
                         ::testing::Combine(::testing::ValuesIn(kExtractCases), ::testing::Bool()),
                         ExtractCaseName);

// ---------------------------------------------------------------------------
// Faults in the file system

TEST_F(PayloadDirectory, MissingDirectoryIsNotCreated) {
    std::string target = Path("nosuch/target.bin");
    EXPECT_EQ(Extract(CompressedNew(), target), kPayloadNotWritten);
    EXPECT_EQ(Extract(StoredNew(), target), kPayloadNotWritten);
    EXPECT_FALSE(FileExists(Path("nosuch")));
    EXPECT_EQ(Listing(dir_), std::set<std::string>{});
}

TEST_F(PayloadDirectory, TargetThatIsADirectoryIsLeftAlone) {
    fs::create_directories(Path("target.bin/inside"));
    EXPECT_EQ(Extract(CompressedNew(), Path("target.bin")), kPayloadNotWritten);
    EXPECT_EQ(Extract(StoredNew(), Path("target.bin")), kPayloadNotWritten);
    EXPECT_TRUE(fs::is_directory(Path("target.bin/inside")));
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"target.bin"});
}

// A temporary name that an earlier run left behind is passed over, not
// reused and not removed (it is not this run's to remove).
TEST_F(PayloadDirectory, LeftoverTemporaryNameIsPassedOver) {
    std::string leftover = Path(".tgpack." + std::to_string(getpid()) + "~0");
    WriteFile(leftover, "left by an earlier run");
    ASSERT_EQ(Extract(CompressedNew(), Path("target.bin")), kPayloadWritten);
    EXPECT_EQ(ReadFile(Path("target.bin")), NewContent());
    EXPECT_EQ(ReadFile(leftover), "left by an earlier run");
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"target.bin", fs::path(leftover).filename()}));
}

// Runs the extraction in a child process, after `prepare` (which drops root,
// or limits the file size) has run there; returns the child's result.
int ExtractInChild(const Entry& entry, const std::string& target,
                   const std::function<void()>& prepare) {
    pid_t pid = fork();
    if (pid == 0) {
        prepare();
        _exit(Extract(entry, target));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Permissions bind only an unprivileged process: as root, the child becomes
// nobody first.
void DropRoot() {
    if (geteuid() != 0) return;
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
}

void LimitFileSize() {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(101);
}

struct FaultCase {
    const char* name;
    Entry (*make)();
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

const FaultCase kFaultEntries[] = {
    {"Compressed", [] { return CompressedNew(); }},
    {"Stored", [] { return StoredNew(); }},
};

class FaultTest : public PayloadDirectory, public ::testing::WithParamInterface<FaultCase> {
  protected:
    void SetUp() override {
        PayloadDirectory::SetUp();
        fs::permissions(dir_, fs::perms::all);  // reachable by the unprivileged child
    }
};

TEST_P(FaultTest, ReadOnlyDirectoryKeepsTheOldFile) {
    fs::create_directories(Path("locked"));
    std::string target = Path("locked/target.bin");
    WriteFile(target, kOldContent);
    fs::permissions(target, fs::perms::all);  // the file itself may be written
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);

    EXPECT_EQ(ExtractInChild(GetParam().make(), target, DropRoot), kPayloadNotWritten);
    EXPECT_EQ(ReadFile(target), kOldContent);
    EXPECT_EQ(Listing(Path("locked")), std::set<std::string>{"target.bin"});
}

TEST_P(FaultTest, ReadOnlyTargetIsNotReplaced) {
    std::string target = Path("target.bin");
    WriteFile(target, kOldContent);
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_EQ(ExtractInChild(GetParam().make(), target, DropRoot), kPayloadNotWritten);
    EXPECT_EQ(ReadFile(target), kOldContent);
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"target.bin"});
}

// A file size limit makes the writes fall short part way, as a full disk
// would: the old file stays whole and the partial temporary is removed.
TEST_P(FaultTest, WriteCutShortKeepsTheOldFile) {
    std::string target = Path("target.bin");
    WriteFile(target, kOldContent);

    EXPECT_EQ(ExtractInChild(GetParam().make(), target, LimitFileSize), kPayloadNotWritten);
    EXPECT_EQ(ReadFile(target), kOldContent);
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"target.bin"});
}

// The same child, without a fault, writes the file: the faults above are
// what made them fail.
TEST_P(FaultTest, UnprivilegedChildWritesAnOpenDirectory) {
    std::string target = Path("target.bin");
    WriteFile(target, kOldContent);
    fs::permissions(target, fs::perms::all);

    EXPECT_EQ(ExtractInChild(GetParam().make(), target, DropRoot), kPayloadWritten);
    EXPECT_EQ(ReadFile(target), NewContent());
    EXPECT_EQ(Listing(dir_), std::set<std::string>{"target.bin"});
}

INSTANTIATE_TEST_SUITE_P(Entries, FaultTest, ::testing::ValuesIn(kFaultEntries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
