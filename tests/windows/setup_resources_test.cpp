// The setup program's resources as Windows reads them back from the signed
// tgsvc.exe (loaded as a data file, never run): the manifest with its
// assembly's name, version and description, which asks for an administrator
// and the version 6 common controls; the icon group that the program loads
// its icon from, with its thirteen images each drawn as the system draws
// it; and the version of the product.
//
// TG_SETUP names the built tgsvc.exe (a Windows path; Wine maps the build
// machine's root to Z:).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring SetupPath() {
    const char* path = std::getenv("TG_SETUP");
    if (!path) return std::wstring();
    return std::wstring(path, path + std::strlen(path));
}

class SetupResources : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(SetupPath().empty()) << "TG_SETUP is not set";
        module_ = LoadLibraryExW(SetupPath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "LoadLibraryExW: " << GetLastError();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    // The bytes of one resource; empty when it is missing.
    std::string Resource(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found) return std::string();
        HGLOBAL loaded = LoadResource(module_, found);
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        return bytes ? std::string(bytes, SizeofResource(module_, found)) : std::string();
    }

    HMODULE module_ = nullptr;
};

TEST_F(SetupResources, ManifestNamesTheProgramAndAsksForAnAdministratorAndTheCommonControls6) {
    const std::string manifest =
        Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // the process manifest
    ASSERT_FALSE(manifest.empty());
    for (const char* part :
         {"<assemblyIdentity type=\"win32\" name=\"tgsvc\" version=\"1.0.0.0\" "
          "processorArchitecture=\"amd64\"/>",
          "<description>Tessaguard Service Installation Program</description>",
          "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

TEST_F(SetupResources, IconGroupLoadsAsA32By32Icon) {
    ASSERT_NE(FindResourceW(module_, L"IDI_TGLOGO", MAKEINTRESOURCEW(14)),
              nullptr);  // RT_GROUP_ICON
    HICON icon = static_cast<HICON>(LoadImageW(module_, L"IDI_TGLOGO", IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr) << "LoadImageW: " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_NE(info.hbmColor, nullptr);
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

// The icon group's directory as the resource compiler stores it.
#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved, type, count;
};
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

using SideAndDepth = std::pair<int, int>;

// `icon` drawn at `side` pixels over a magenta ground: whether the corner
// stays magenta (the shield's corner is transparent) and the centre does not
// (the T stands there).
void ExpectDrawnWithATransparentCorner(HICON icon, int side) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(canvas, nullptr);
    HGDIOBJ previous = SelectObject(dc, canvas);
    auto* pixels = static_cast<DWORD*>(bits);
    constexpr DWORD kMagenta = 0x00FF00FF;
    std::fill(pixels, pixels + side * side, kMagenta);
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL));
    GdiFlush();
    EXPECT_EQ(pixels[0] & 0xFFFFFF, kMagenta) << "the top left corner";
    EXPECT_NE(pixels[(side / 2) * side + side / 2] & 0xFFFFFF, kMagenta) << "the centre";
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);
}

TEST_F(SetupResources, IconGroupHoldsThirteenImagesInFiveSizesAndThreeDepths) {
    const std::string group = Resource(L"IDI_TGLOGO", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof header);
    EXPECT_EQ(header.type, 1) << "an icon, not a cursor";
    ASSERT_EQ(header.count, 13);
    ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(GroupIconEntry));

    std::vector<SideAndDepth> found;
    for (WORD i = 0; i < header.count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        const int side = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE(testing::Message() << side << " pixels, " << entry.bits << " bits");
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.colours, entry.bits == 4 ? 16 : 0);
        found.emplace_back(side, entry.bits);

        const std::string image = Resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));
        ASSERT_EQ(image.size(), entry.bytes);  // RT_ICON
        if (side == 256) {
            EXPECT_EQ(image.compare(0, 4, "\x89PNG"), 0) << "the largest image is stored as PNG";
        } else {
            BITMAPINFOHEADER bitmap;
            ASSERT_GE(image.size(), sizeof bitmap);
            std::memcpy(&bitmap, image.data(), sizeof bitmap);
            EXPECT_EQ(bitmap.biWidth, side);
            EXPECT_EQ(bitmap.biHeight, 2 * side) << "the colour pixels and the mask";
            EXPECT_EQ(bitmap.biBitCount, entry.bits);
        }
        HICON icon =
            CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(image.data())),
                                     entry.bytes, TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "CreateIconFromResourceEx: " << GetLastError();
        ExpectDrawnWithATransparentCorner(icon, side);
        DestroyIcon(icon);
    }
    std::vector<SideAndDepth> expected;
    for (int bits : {4, 8, 32}) {
        for (int side : {16, 24, 32, 48}) expected.emplace_back(side, bits);
    }
    expected.emplace_back(256, 32);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(SetupResources, VersionIsTheProductsRelease) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(SetupPath().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(SetupPath().c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(992, 0)));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"0.992");
}

}  // namespace
