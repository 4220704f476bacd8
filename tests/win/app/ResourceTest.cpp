// The resources that the built CallMonitor.exe carries, read as Windows reads them: from the
// program loaded as a data file, through the resource, image and activation-context calls.
// The manifest is read back through calls of Windows 7 and later; the program itself keeps to
// what Windows XP has.
#undef _WIN32_WINNT
// The Windows headers choose which declarations to offer by this value, so it has to be set before
// windows.h is included; the #undef lets it replace a value given by the build. The
// activation-context queries further down need it.
#define _WIN32_WINNT 0x0601
#undef WINVER
#define WINVER 0x0601
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "app/win32/resource.h"

namespace {

// Each test gets its own mapping of the program. SetUp's fatal assertion keeps a test body from
// running without a module, but TearDown still runs then, which is why it checks for null.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Mapped this way the program is only data: none of its code runs and its imports are not
        // resolved, yet the resource calls accept the handle.
        Module = LoadLibraryExW(Program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(Module, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (Module != nullptr) FreeLibrary(Module);
    }

    // Copies the resource out, so the bytes stay usable apart from the module's mapping. A
    // resource that is not found gives an empty vector, which the caller must check. The locked
    // pointer belongs to the module and needs no release.
    std::vector<BYTE> Resource(WORD id, const wchar_t* type) const {
        HRSRC found = FindResourceW(Module, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(Module, found)));
        return std::vector<BYTE>(data, data + SizeofResource(Module, found));
    }

    const std::wstring Program = BuiltProgram(CALLMONITOR_EXE);
    HMODULE Module = nullptr;
};

// The zeros stand when the icon cannot be queried, so the caller's size checks then fail.
struct TDrawnIcon {
    int Width = 0, Height = 0;
    RGBQUAD Middle{};
};

// Draws the icon onto white, as a tray or a title bar would, and reads its size and the colour
// of its middle.
TDrawnIcon Draw(HICON icon, int size) {
    TDrawnIcon drawn;
    ICONINFO info{};
    // GetIconInfo hands over new copies of both bitmaps, the colours and the mask; they are the
    // caller's to delete.
    if (!GetIconInfo(icon, &info)) return drawn;
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    drawn.Width = colour.bmWidth;
    drawn.Height = colour.bmHeight;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    BITMAPINFO format{};
    // The negative height puts the top row first in memory, and at 32 bits a pixel the rows have
    // no padding, so pixel (x, y) lies at index y * size + x.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // GDI may hold drawing calls back in a batch; they must be carried out before the pixels are
    // read straight from memory.
    GdiFlush();
    // For size 16 this is index 8 * 16 + 8 = 136. The pixel is copied here because the memory goes
    // with the canvas.
    drawn.Middle = static_cast<const RGBQUAD*>(bits)[size / 2 * size + size / 2];
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(canvas);
    return drawn;
}

enum class TLook { Red, Grey, Any };

TEST_F(ProgramResources, IconsLoadAtTrayAndWindowSizes) {
    const struct {
        WORD Id;
        TLook Look;
    } icons[] = {{IDI_BOX_PRESENT, TLook::Red}, {IDI_NO_BOX, TLook::Grey}, {IDI_MAIN_WINDOW, TLook::Any}};
    for (const auto& icon : icons) {
        for (int size : {16, 32}) {
            SCOPED_TRACE(testing::Message() << "icon " << icon.Id << " at " << size);
            HICON loaded = static_cast<HICON>(LoadImageW(Module, MAKEINTRESOURCEW(icon.Id), IMAGE_ICON, size, size, 0));
            ASSERT_NE(loaded, nullptr) << GetLastError();
            const TDrawnIcon drawn = Draw(loaded, size);
            DestroyIcon(loaded);
            EXPECT_EQ(drawn.Width, size);
            EXPECT_EQ(drawn.Height, size);
            const RGBQUAD m = drawn.Middle;
            if (icon.Look == TLook::Red) {
                EXPECT_TRUE(m.rgbRed > 200 && m.rgbGreen < 120 && m.rgbBlue < 80)
                    << int(m.rgbRed) << "," << int(m.rgbGreen) << "," << int(m.rgbBlue);
            } else if (icon.Look == TLook::Grey) {
                // Grey means nearly equal channels: (128, 130, 127) gives 2 + 3 = 5 and passes,
                // (128, 140, 128) gives 24 and fails. Pure white gives 0, hence the second check.
                EXPECT_LT(std::abs(m.rgbRed - m.rgbGreen) + std::abs(m.rgbGreen - m.rgbBlue), 12);
                EXPECT_LT(m.rgbRed, 200) << "grey, not the white behind it";
            }
        }
    }
    // The program's own icon, which Explorer shows, is the lowest icon identifier: the red heart.
    EXPECT_LT(IDI_BOX_PRESENT, IDI_NO_BOX);
    EXPECT_LT(IDI_BOX_PRESENT, IDI_MAIN_WINDOW);
}

TEST_F(ProgramResources, MenuImagesLoadAs32By32BitmapsWithAlpha) {
    for (int index = 0; index < MENU_IMAGE_COUNT; ++index) {
        SCOPED_TRACE(testing::Message() << "menu image " << index);
        // LR_CREATEDIBSECTION keeps the resource's own pixel format instead of converting it to
        // the screen's, and gives access to the pixels, alpha included.
        HBITMAP image = static_cast<HBITMAP>(
            LoadImageW(Module, MAKEINTRESOURCEW(IDB_MENU_IMAGE_0 + index), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(image, nullptr) << GetLastError();
        DIBSECTION dib{};
        // Only for a DIB section does GetObjectW fill the whole structure; the pixel pointer used
        // below depends on that.
        ASSERT_EQ(GetObjectW(image, sizeof dib, &dib), static_cast<int>(sizeof dib));
        EXPECT_EQ(dib.dsBm.bmWidth, 32);
        EXPECT_EQ(dib.dsBm.bmHeight, 32);
        EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
        const auto* pixels = static_cast<const RGBQUAD*>(dib.dsBm.bmBits);
        EXPECT_EQ(pixels[0].rgbReserved, 0) << "a transparent corner";
        // Index 528 is column 16 of row 16. Whether the rows run from the top or the bottom, this
        // is beside the centre and index 0 is a corner.
        EXPECT_EQ(pixels[16 * 32 + 16].rgbReserved, 255) << "an opaque middle";
        DeleteObject(image);
    }
}

// The manifest, taken in by the system's own loader of manifests: common controls 6, run as
// the user who starts it, aware of the system DPI, and declared for Vista to Windows 10/11.
TEST_F(ProgramResources, ManifestAsksForCommonControls6AsInvokerAndDpiAware) {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = Program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
    HANDLE context = CreateActCtxW(&request);
    // Failure is reported as INVALID_HANDLE_VALUE here, not as null.
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();

    wchar_t dpiAware[32] = {};
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, nullptr, L"dpiAware", dpiAware, 32, &written)) << GetLastError();
    EXPECT_STREQ(dpiAware, L"true");

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel{};
    EXPECT_TRUE(
        QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel, nullptr));
    EXPECT_EQ(runLevel.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(runLevel.UiAccess, 0u);

    // The list's elements grew a ULONGLONG (MaxVersionTested) in later Windows: its length tells
    // which form came back.
    alignas(8) BYTE compatibility[1024] = {};
    SIZE_T length = 0;
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, compatibility,
                             sizeof compatibility, &length))
        << GetLastError();
    const DWORD count = *reinterpret_cast<const DWORD*>(compatibility);
    ASSERT_EQ(count, 5u);
    // An element is a 16-byte GUID and a 4-byte type, 20 in all; the ULONGLONG and its alignment
    // make it 32 and pad the leading count to 8. Five elements thus take 104 or 168 bytes.
    const bool grown = length == 8 + 32 * count;
    ASSERT_TRUE(grown || length == 4 + 20 * count) << length;
    // The GUID comes first in an element: the last one, i = 4, starts at byte 84 in the short form
    // and 136 in the grown one.
    const auto os = [&](DWORD i) {
        return *reinterpret_cast<const GUID*>(compatibility + (grown ? 8 + 32 * i : 4 + 20 * i));
    };
    const GUID vista = {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}};
    const GUID windows10 = {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    EXPECT_TRUE(IsEqualGUID(os(0), vista));
    EXPECT_TRUE(IsEqualGUID(os(4), windows10));

    // Within the program's context, comctl32.dll comes from the side-by-side assembly of the
    // common controls 6 (Wine's copy reports the version number of 5 all the same).
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    // The bare name is resolved through the active context, so this must come between activation
    // and deactivation.
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(controls, path, MAX_PATH);
    CharLowerW(path);
    EXPECT_NE(std::wstring(path).find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
        << path;
    FreeLibrary(controls);
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
}

TEST_F(ProgramResources, VersionNamesTheProgramInChinese) {
    std::vector<BYTE> version = Resource(1, MAKEINTRESOURCEW(16));  // RT_VERSION
    ASSERT_FALSE(version.empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers that VerQueryValueW returns lead into the vector's bytes, so version must
    // outlive them.
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit parts, the greater one high: version 2.5.3 would give 0x00020005
    // here and 0x00030000 below, whose low word stays zero.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD{CALLMONITOR_VERSION_MAJOR} << 16 | CALLMONITOR_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{CALLMONITOR_VERSION_PATCH} << 16);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    wchar_t versionText[32] = {};
    swprintf(versionText, 32, L"%d.%d.%d", CALLMONITOR_VERSION_MAJOR, CALLMONITOR_VERSION_MINOR,
             CALLMONITOR_VERSION_PATCH);
    const struct {
        const wchar_t* Name;
        std::wstring Value;
    } strings[] = {{L"ProductName", L"ZarvelCRM来电监视"},
                   {L"FileDescription", L"ZarvelCRM来电监视"},
                   {L"OriginalFilename", L"CallMonitor.exe"},
                   {L"FileVersion", versionText},
                   {L"ProductVersion", versionText}};
    for (const auto& [name, value] : strings) {
        wchar_t* text = nullptr;
        wchar_t path[64] = {};
        swprintf(path, 64, L"\\StringFileInfo\\080404b0\\%ls", name);
        // Fatal, because a missing string would leave text null for the comparison below.
        ASSERT_TRUE(VerQueryValueW(version.data(), path, reinterpret_cast<void**>(&text), &length)) << name;
        EXPECT_EQ(std::wstring(text), value) << name;
    }
}

}  // namespace
