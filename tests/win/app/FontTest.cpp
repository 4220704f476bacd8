// Every window and dialog of the program draws its Chinese from a font that holds it, also
// on a Western system. Wine's prefixes here map Windows' UI fonts to a Chinese face; this
// test takes the mapping of "MS Sans Serif" away, as on a Western Windows, where that name is
// a bitmap font without Chinese glyphs that nothing fills. Wine reads the mapping when a
// process starts, so the windows are made and read in a second run of this program.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ModalDeadline.h"
#include "ProcessWindows.h"
#include "app/win32/TMainWindow.h"
#include "common/win32/Application.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/Text.h"
#include "doubles/Doubles.h"
#include "doubles/HidDoubles.h"
#include "settings/win32/SignalLevelDialog.h"

namespace {

constexpr const wchar_t* kReplacements = L"Software\\Wine\\Fonts\\Replacements";
constexpr const wchar_t* kOldFont = L"MS Sans Serif";
constexpr const char* kInnerRun = "CALLMONITOR_FONT_INNER_RUN";

// While it lives, Wine does not map "MS Sans Serif" to another face; the mapping comes back.
class TOldFontUnmapped {
public:
    TOldFontUnmapped() {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kReplacements, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &FKey) != ERROR_SUCCESS)
            return;
        wchar_t face[LF_FACESIZE] = {};
        DWORD size = sizeof face;
        if (RegQueryValueExW(FKey, kOldFont, nullptr, nullptr, reinterpret_cast<BYTE*>(face), &size) == ERROR_SUCCESS)
            FSaved = face;
        RegDeleteValueW(FKey, kOldFont);
    }
    ~TOldFontUnmapped() {
        if (FKey == nullptr) return;
        if (FSaved)
            RegSetValueExW(FKey, kOldFont, 0, REG_SZ, reinterpret_cast<const BYTE*>(FSaved->c_str()),
                           static_cast<DWORD>((FSaved->size() + 1) * sizeof(wchar_t)));
        RegCloseKey(FKey);
    }
    TOldFontUnmapped(const TOldFontUnmapped&) = delete;
    TOldFontUnmapped& operator=(const TOldFontUnmapped&) = delete;

private:
    HKEY FKey = nullptr;
    std::optional<std::wstring> FSaved;
};

TEST(Fonts, EveryWindowHoldsTheGlyphsOfItsTextWhereMsSansSerifHasNoChinese) {
    if (std::getenv(kInnerRun) != nullptr) GTEST_SKIP() << "the inner run";
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string output;
    DWORD exitCode = 1;
    {
        const TOldFontUnmapped unmapped;
        SetEnvironmentVariableA(kInnerRun, "1");
        TChildProcess inner(self, {L"--gtest_filter=InnerRun.*", L"--gtest_brief=1"}, true, true);
        SetEnvironmentVariableA(kInnerRun, nullptr);
        // Read while it runs, and no longer than it runs: a process it started (Wine's tray)
        // may hold the output open after it has ended.
        const ULONGLONG deadline = GetTickCount64() + 120000;
        while (!inner.Wait(0) && GetTickCount64() < deadline) output += inner.ReadToEnd(100);
        output += inner.ReadToEnd(100);
        if (inner.Wait(0)) exitCode = inner.ExitCode();
    }
    EXPECT_EQ(exitCode, 0u) << output;
    EXPECT_NE(output.find("PASSED  ] 5 tests"), std::string::npos) << output;  // none skipped
}

// The Chinese characters (all beyond ASCII) of the window's text that its own font has no
// glyph for, with the face. ASCII is left out: asked for Chinese, Wine here picks "Droid Sans
// Fallback", which holds Chinese only, where Windows' Chinese faces hold both.
std::string MissingGlyphs(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    std::erase_if(text, [](wchar_t c) { return c < 0x80; });
    if (text.empty()) return {};
    const HDC dc = GetDC(window);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    std::wstring missing;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (glyphs[i] == 0xFFFF) missing += text[i];
    return missing.empty() ? std::string() : WideToGbk(missing) + " (in " + WideToGbk(face) + ")";
}

BOOL CALLBACK AddControl(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// Every child control of window whose text its font cannot draw.
void ExpectGlyphsOfEveryControl(HWND window) {
    std::vector<HWND> controls;
    EnumChildWindows(window, AddControl, reinterpret_cast<LPARAM>(&controls));
    EXPECT_FALSE(controls.empty());
    for (const HWND control : controls) {
        wchar_t name[64] = {};
        GetClassNameW(control, name, 64);
        EXPECT_EQ(MissingGlyphs(control), "") << WideToGbk(name) << " " << control;
    }
}

class InnerRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application::SetTitle("ZarvelCRM来电监视"); }
    void SetUp() override {
        if (std::getenv(kInnerRun) == nullptr) GTEST_SKIP() << "only where the old font is not mapped";
    }
    void TearDown() override {
        MSG quit;  // a closed main window's WM_QUIT would end the next test's dialogs
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // Shows a dialog on this thread while another thread reads its controls and closes it.
    template <typename Show>
    void WhileShown(Show show) {
        std::thread reader([] {
            const HWND dialog = AwaitDialog(GetCurrentProcessId());
            if (dialog == nullptr) return ADD_FAILURE() << "no dialog";
            ExpectGlyphsOfEveryControl(dialog);
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        });
        {
            const TModalDeadline deadline("the dialog");
            show();
        }
        reader.join();
    }
};

TEST_F(InnerRun, MainWindow) {
    const TMainWindow window([](std::uint32_t size) { return std::make_unique<TMemoryMailbox>(size); },
                             THidPorts{std::make_shared<TFakeHidOs>(), std::make_shared<TQueueMainThread>(),
                                       std::make_shared<TThreadErrors>()});
    ExpectGlyphsOfEveryControl(window.Window());
}

TEST_F(InnerRun, InputDialog) {
    std::string value = "0";
    WhileShown([&] { InputQuery(nullptr, "设置拨外线号码", "拨外线号码：", value); });
}

TEST_F(InnerRun, InformationDialog) {
    WhileShown([] { ShowInformation(nullptr, "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！"); });
}

TEST_F(InnerRun, WarningDialog) {
    WhileShown([] { ConfirmWarning(nullptr, "真的要退出来电监视程序吗？"); });
}

TEST_F(InnerRun, SignalLevelDialog) {
    WhileShown([] { ShowSignalDialog(nullptr, 1); });
}

}  // namespace
