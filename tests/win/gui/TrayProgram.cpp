/*
 * Drives the monitor through its tray icon, menu and dialogs, and reads its state back from
 * windows and screen pixels. StartTray must come first, since it sets Icon, which the menu, heart
 * and tip methods use to aim the mouse or pick pixels. Menu clicks combine the open window's
 * position with the entry offsets from Layout. Steps that depend on another process are polled
 * with a wait before the next one relies on them.
 */
#include "TrayProgram.h"

#include <algorithm>
#include <cstdlib>

#include "app/win32/TrayMenu.h"
#include "common/win32/Text.h"

void TrayProgram::SetUp() { StartTray(BuiltProgram(CALLMONITOR_EXE)); }

void TrayProgram::StartTray(const std::wstring& program) {
    ASSERT_NO_FATAL_FAILURE(StartMonitor(false, program));
    // The icon's cell can be located only once the tray window is on the screen.
    ASSERT_TRUE(WaitUntil([] {
        const HWND tray = FindWineTray();
        return tray != nullptr && IsWindowVisible(tray);
    })) << "Wine's tray did not show";
    // The monitor's is the only icon in the tray of this test's Wine server.
    Icon = TrayIconCell(0);
}

// Null when there is no such window and also when there are several, so a caller never gets an
// arbitrary one.
HWND TrayProgram::MainWindow() const {
    const std::vector<HWND> windows = Program->Windows(kMainWindowClass);
    return windows.size() == 1 ? windows[0] : nullptr;
}

const TMenuLayout& TrayProgram::Layout() {
    // Measured on the first call and kept for the rest of the test process, as measuring opens a
    // real menu.
    static const TMenuLayout layout = [] {
        const HMODULE program = LoadLibraryExW(BuiltProgram(CALLMONITOR_EXE).c_str(), nullptr,
                                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        const TTrayMenu menu(program);
        return TMenuLayout(menu.Handle());
    }();
    return layout;
}

HWND TrayProgram::OpenMenu() {
    // Fetched before the click: a first call opens and closes this process's own copy of the menu,
    // which must not happen while the program's menu is up.
    const TMenuLayout& layout = Layout();
    ClickAt(Centre(Icon), TMouseButton::Right);
    const HWND menu = AwaitWindow(Pid(), L"#32768");
    if (menu == nullptr) {
        // ASSERT macros need a void function, so the failure is recorded here and null tells the
        // caller to stop.
        ADD_FAILURE() << "no menu opened";
        return nullptr;
    }
    const RECT shown = ScreenRect(menu);
    EXPECT_EQ(shown.right - shown.left, layout.WindowSize().cx) << "the menu's entries are not as expected";
    EXPECT_EQ(shown.bottom - shown.top, layout.WindowSize().cy) << "the menu's entries are not as expected";
    MoveMouseTo({shown.right + 40, shown.bottom + 40});
    return menu;
}

void TrayProgram::Choose(TMenuEntryIndex entry) {
    const HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    ClickAt(Layout().EntryCentre(menu, entry), TMouseButton::Left);
}

bool TrayProgram::ShowsEnabled(HWND menu, TMenuEntryIndex entry) {
    // The caption lies right of the check mark's room and the image; an enabled one is
    // drawn in the menu's black text colour (its thin strokes smoothed to dark grey), a
    // greyed one in a light grey with no darker pixel.
    RECT caption = Layout().EntryRect(menu, entry);
    caption.left += Layout().CaptionOffset(entry);
    int dark = 0;
    // A pixel is dark only if its strongest channel is below 110: (100, 100, 100) counts, (200, 0,
    // 0) does not. At least four are needed.
    for (const COLORREF pixel : ScreenPixels(caption))
        if (std::max({GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)}) < 110) ++dark;
    return dark > 3;
}

void TrayProgram::Press(HWND dialog, const std::string& button) {
    const HWND control = FindChild(dialog, L"Button", button);
    ASSERT_NE(control, nullptr) << "no button " << button;
    ClickAt(Centre(ScreenRect(control)), TMouseButton::Left);
}

void TrayProgram::Enter(HWND dialog, const std::string& text) {
    const HWND field = FindChild(dialog, L"Edit");
    ASSERT_NE(field, nullptr) << "the dialog has no input field";
    const std::wstring wide = GbkToWide(text);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    // Reading the field back shows that the text survived the conversion to UTF-16 and the trip to
    // the other process.
    ASSERT_EQ(WindowText(field), text);
}

std::vector<std::string> TrayProgram::StaticTexts(HWND dialog) {
    std::vector<std::string> texts;
    // A callback of the system's calling convention, which a lambda is not on 32-bit Windows.
    struct Collect {
        static BOOL CALLBACK Static(HWND child, LPARAM found) {
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (lstrcmpiW(name, L"Static") == 0)
                reinterpret_cast<std::vector<std::string>*>(found)->push_back(WindowText(child));
            return TRUE;
        }
    };
    // The enumeration finishes before this returns, so passing a pointer to the local vector is
    // enough; it also visits nested children.
    EnumChildWindows(dialog, &Collect::Static, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

TrayProgram::THeart TrayProgram::ShownHeart() {
    // The hearts are filled with orange-red (255, 74, 26) or a middle grey (156, 156, 156),
    // unlike the tray's ground and the hearts' dark outlines.
    int orangeRed = 0, grey = 0;
    for (const COLORREF pixel : ScreenPixels(Icon)) {
        const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
        if (r >= 200 && g <= 120 && b <= 90) ++orangeRed;
        if (std::abs(r - g) <= 12 && std::abs(g - b) <= 12 && r >= 130 && r <= 180) ++grey;
    }
    constexpr int kSome = 30, kStray = 3;  // of about 100 fill pixels of a 16 x 16 heart
    // One colour must dominate and the other be nearly absent: 40 orange-red with 10 grey pixels
    // is Unclear, as 10 exceeds kStray.
    if (orangeRed >= kSome && grey <= kStray) return THeart::OrangeRed;
    if (grey >= kSome && orangeRed <= kStray) return THeart::Grey;
    return THeart::Unclear;
}

std::optional<std::string> TrayProgram::HoverTip() {
    MoveMouseTo({Icon.right + 200, Icon.bottom + 200});
    // Leaving the icon first lets an old tip vanish, so that the one read below comes from a new
    // hover. The result is ignored: a tip that stays does not end the attempt.
    WaitUntil([] { return !ShownTrayTip(); }, 5000);
    MoveMouseTo(Centre(Icon));
    std::optional<std::string> tip;
    // Each poll overwrites tip, so it is empty after a timeout.
    WaitUntil([&] { return (tip = ShownTrayTip()).has_value(); }, 10000);
    return tip;
}

bool TrayProgram::TipBecomes(const std::string& tip) {
    std::optional<std::string> shown;
    // Every poll is a whole new hover, since a tip already on show may hold the earlier text.
    const bool became = WaitUntil([&] { return (shown = HoverTip()) == tip; });
    if (!became) ADD_FAILURE() << "the tip is " << shown.value_or("(none)");
    return became;
}

void TrayProgram::PlugBox() {
    Ok("plug box1");
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the 1
    // would become part of the escape.
    ASSERT_TRUE(Hears("\x02"
                      "1"))
        << "the monitor did not announce the box";
    ASSERT_TRUE(AwaitReading("box1"));
}

void TrayProgram::Ring(const std::string& number) {
    Ok("ring box1 " + number);
    ASSERT_TRUE(Hears("\x01" + number)) << "the CRM did not hear of the call";
}

void TrayProgram::UnplugBox() {
    Ok("unplug box1");
    ASSERT_TRUE(Hears("\x02"
                      "0"))
        << "the monitor did not announce the box's going";
}
