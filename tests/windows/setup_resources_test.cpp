// The setup program's resources as Windows reads them back from the signed
// tgsvc.exe (loaded as a data file, never run): the manifest that asks for an
// administrator and the version 6 common controls, the icon group that the
// program loads its icon from, and the version of the product.
//
// TG_SETUP names the built tgsvc.exe (a Windows path; Wine maps the build
// machine's root to Z:).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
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

TEST_F(SetupResources, ManifestAsksForAnAdministratorAndTheCommonControls6) {
    const std::string manifest =
        Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // the process manifest
    ASSERT_FALSE(manifest.empty());
    for (const char* part :
         {"<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "processorArchitecture=\"amd64\""}) {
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
