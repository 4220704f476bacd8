/*
 * Turns window messages into calls on FMonitor and carries out what FMonitor asks of its view: log
 * lines, timers, dialogs, tray icon. The constructor makes the window, then the controls, then the
 * tray icon, and only then starts the monitor, because the view methods use all three. From there
 * WndProc drives everything: timers, menu and button commands, tray clicks, handed-over numbers
 * and power events each go to one handler. FHandle is the shared sign of life: WM_DESTROY sets it
 * to null, and the methods that may run later test it.
 */
#include "app/win32/TMainWindow.h"

#include <utility>

#include "app/win32/DialHandOver.h"
#include "app/win32/resource.h"
#include "box/BoxProtocol.h"
#include "common/Exception.h"
#include "common/win32/Application.h"
#include "common/win32/MessageFilter.h"
#include "common/win32/ObjectWindow.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/Text.h"
#include "common/win32/WindowsError.h"
#include "settings/win32/SignalLevelDialog.h"

namespace {
constexpr DWORD kWindowStyle = WS_CAPTION | WS_MINIMIZEBOX | WS_CLIPCHILDREN;  // no window menu, fixed size
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;                          // Tab moves between controls
constexpr int kClientWidth = 362, kClientHeight = 329;                         // at 96 DPI
// Negative asks CreateFontW for a character height without internal leading; Scaled keeps the
// sign, so 120 DPI gives -14.
constexpr int kFontHeight = -11;                                               // 8 point at 96 DPI
constexpr int kLogItemHeight = 13;
constexpr LONG kLogExtentMargin = 16;

// Loaded without LR_SHARED, so the icon is a copy of its own that the returned handle owns.
TGdiHandle<HICON> LoadIconSized(HINSTANCE instance, int id, int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return TGdiHandle<HICON>(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0)));
}
}  // namespace

// FMonitor receives *this while the members declared after it, FHandle among them, are not yet
// initialized, so its constructor must not call the view. The calls may begin with Start at the
// end of this body.
TMainWindow::TMainWindow(TMailboxFactory newMailbox, THidPorts hid, ISettings* settings, TMonitorRecords records)
    : FLog(records.Log), FTrayMenu(GetModuleHandleW(nullptr)),
      FMonitor(*this, FErrors, std::move(newMailbox), std::make_unique<THidBoxPort>(std::move(hid)), settings,
               SteadyNow, records) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    FMainIcon = LoadIconSized(instance, IDI_MAIN_WINDOW, SM_CXICON);
    FMainSmallIcon = LoadIconSized(instance, IDI_MAIN_WINDOW, SM_CXSMICON);
    // The tray shows the small size: the hearts are drawn to read at 16 x 16.
    FBoxIcon = LoadIconSized(instance, IDI_BOX_PRESENT, SM_CXSMICON);
    FNoBoxIcon = LoadIconSized(instance, IDI_NO_BOX, SM_CXSMICON);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ObjectWindowProcedure<TMainWindow, DefWindowProcW>;
    windowClass.hInstance = instance;
    windowClass.hIcon = FMainIcon.Get();
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);

    const HDC screen = GetDC(nullptr);
    // Read once, before the first use of Scaled; the window, font and controls all keep this
    // value.
    FDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The constants give the client area, and AdjustWindowRectEx adds the border and caption
    // around it. At 144 DPI the client is 543 pixels wide; left and top turn negative, hence the
    // subtractions in the size passed on.
    RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    const std::wstring caption = GbkToWide(Application::Title());
    FHandle = CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (FHandle == nullptr) throw TWindowsError("CreateWindowExW");
    SendMessageW(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FMainIcon.Get()));
    SendMessageW(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FMainSmallIcon.Get()));
    CreateControls();
    // The tray icon is given the icon handles, so FTray is declared after the icon members and is
    // destroyed before them.
    FTray.emplace(FHandle, Application::Title(), FNoBoxIcon.Get(), FBoxIcon.Get(),
                  [this](const std::string& text) { ReportFailure(text); });
    // The system gives every program the same number for this name, or 0 when it fails; WndProc
    // then never takes a message for it.
    FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    // Explorer's announcement reaches a monitor started as administrator too.
    if (FTaskbarCreated != 0) LetMessageThrough(FHandle, FTaskbarCreated);
    // A number handed over by a later start (a clicked link) reaches a monitor started as
    // administrator too.
    LetMessageThrough(FHandle, WM_COPYDATA);

    Application::Guarded([this] {
        try {
            FMonitor.Start();
        } catch (const TWindowsError& error) {  // the error box shows its fixed text, not the call's
            ReportFailure(error.Call());
            throw;
        }
        return LRESULT{0};
    });
}

// The tray icon goes first, while the window it is bound to still exists. DestroyWindow sends
// WM_DESTROY into WndProc before it returns, which is in order here because the members outlive
// this body. After an ordinary close FHandle is already null and nothing is destroyed twice.
TMainWindow::~TMainWindow() {
    FTray.reset();
    if (FHandle != nullptr) DestroyWindow(FHandle);
}

// MulDiv rounds to the nearest pixel: 13 at 120 DPI is 16.25 and gives 16.
int TMainWindow::Scaled(int pixels) const { return MulDiv(pixels, FDpi, 96); }

// Tab order is creation order: the log list, the close button, the clear button. The
// picture holders stay hidden; they only keep the tray's two pictures.
// The font asks for the Chinese character set, so that its face holds the Chinese on a
// Western system too (MakeFont in TDialog.cpp says why).
void TMainWindow::CreateControls() {
    FFont.Reset(CreateFontW(Scaled(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            L"MS Sans Serif"));
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
    CreateControl(L"STATIC", "拨号记录：", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 0, kLogCaption, {8, 8, 60, 13});
    FLogList = CreateControl(L"LISTBOX", "",
                             WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                             WS_EX_CLIENTEDGE, kLogList, {8, 32, 249, 289});
    // Sent after CreateControl has set the font, since a list box sizes its items anew when it
    // gets one.
    SendMessageW(FLogList, LB_SETITEMHEIGHT, 0, Scaled(kLogItemHeight));
    CreateControl(L"BUTTON", "关闭窗体", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, kCloseButton, {272, 72, 75, 25});
    CreateControl(L"BUTTON", "清除记录", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, kClearButton, {272, 32, 75, 25});
    const HWND boxPicture = CreateControl(L"STATIC", "", SS_ICON, 0, kBoxPicture, {64, 64, 32, 32});
    const HWND noBoxPicture = CreateControl(L"STATIC", "", SS_ICON, 0, kNoBoxPicture, {64, 136, 32, 32});
    SendMessageW(boxPicture, STM_SETICON, reinterpret_cast<WPARAM>(FBoxIcon.Get()), 0);
    SendMessageW(noBoxPicture, STM_SETICON, reinterpret_cast<WPARAM>(FNoBoxIcon.Get()), 0);
}

// bounds: left, top, width, height at 96 DPI.
HWND TMainWindow::CreateControl(const wchar_t* className, const char* text, DWORD style, DWORD exStyle, int id,
                                RECT bounds) {
    const std::wstring caption = GbkToWide(text);
    const HWND control =
        CreateWindowExW(exStyle, className, caption.c_str(), WS_CHILD | style, Scaled(bounds.left), Scaled(bounds.top),
                        Scaled(bounds.right), Scaled(bounds.bottom), FHandle,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // A missing control does not stop the start: the failure is reported and the window goes on
    // without it.
    if (control == nullptr) {
        ReportFailure(FailedCallText("CreateWindowExW"));
        return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
    return control;
}

bool TMainWindow::IsVisible() const { return FHandle != nullptr && IsWindowVisible(FHandle); }

void TMainWindow::ReportFailure(const std::string& text) {
    OutputDebugStringA((text + "\n").c_str());
    if (FLog != nullptr) FLog->Line(text);
    // FLogList is still null when the control that could not be created is the list itself.
    if (FLogList != nullptr && IsVisible()) AddLogLine(text);
}

void TMainWindow::NoteAtStart(const std::string& text) {
    OutputDebugStringA((text + "\n").c_str());
    if (FLog != nullptr) FLog->Line(text);
    if (FLogList != nullptr) AddLogLine(text);
}

// The scroll range grows to the widest line ever logged and never shrinks, not even when
// the log is cleared.
void TMainWindow::AddLogLine(const std::string& text) {
    const std::wstring line = GbkToWide(text);
    const HDC dc = GetDC(FLogList);
    // A fresh DC holds the system font; without the list's own font the measured width would not
    // fit the text drawn.
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(FLogList, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    SelectObject(dc, oldFont);
    ReleaseDC(FLogList, dc);
    const LONG width = size.cx + kLogExtentMargin;
    if (width > SendMessageW(FLogList, LB_GETHORIZONTALEXTENT, 0, 0))
        SendMessageW(FLogList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    // The list is not sorted, so the line lands at the end, and selecting it scrolls it into view.
    const LRESULT index = SendMessageW(FLogList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageW(FLogList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TMainWindow::SetDialTestEnabled(bool enabled) { FTrayMenu.SetEnabled(cmTestDial, enabled); }

// This and the two methods below use FTray unchecked: they may run only between its creation in
// the constructor and its reset in the destructor.
void TMainWindow::AddTrayIcon() { FTray->Show(); }

void TMainWindow::ShowBoxState(bool present) { FTray->SetBoxState(present); }

void TMainWindow::RemoveTrayIcon() { FTray->Remove(); }

// Starting a timer again under the same identifier restarts its period. It ticks repeatedly until
// the matching stop, and each tick arrives as a WM_TIMER that WndProc tells apart by identifier.
void TMainWindow::StartHangUpTimer() { SetTimer(FHandle, kHangUpTimer, kHangUpDelayMs, nullptr); }

// KillTimer does not take back a WM_TIMER already in the queue, so one more tick can follow a
// stop. That holds for the other timers too.
void TMainWindow::StopHangUpTimer() { KillTimer(FHandle, kHangUpTimer); }

void TMainWindow::StartMailboxRetryTimer() { SetTimer(FHandle, kMailboxRetryTimer, TCrmLink::kRetryPeriodMs, nullptr); }

void TMainWindow::StopMailboxRetryTimer() { KillTimer(FHandle, kMailboxRetryTimer); }

void TMainWindow::StartReplyTimer(std::uint32_t ms) { SetTimer(FHandle, kReplyTimer, ms, nullptr); }

void TMainWindow::StopReplyTimer() { KillTimer(FHandle, kReplyTimer); }

void TMainWindow::StartLinkBoxWaitTimer(std::uint32_t ms) { SetTimer(FHandle, kLinkBoxWaitTimer, ms, nullptr); }

void TMainWindow::StopLinkBoxWaitTimer() { KillTimer(FHandle, kLinkBoxWaitTimer); }

// Centred on the screen the first time; afterwards where the user left it.
void TMainWindow::ShowMainWindow() {
    if (FHandle == nullptr) return;
    if (!FShownBefore) {
        RECT frame{};
        GetWindowRect(FHandle, &frame);
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        // A window 400 pixels wide on a screen of 1920 gets its left edge at 760.
        SetWindowPos(FHandle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        FShownBefore = true;
    }
    ShowWindow(FHandle, SW_SHOWNORMAL);
    SetForegroundWindow(FHandle);
}

// Posted, so that the handler that asks for it has returned before the window goes.
void TMainWindow::CloseMainWindow() {
    // The message still passes through WM_CLOSE in WndProc, where RequestClose can refuse.
    if (FHandle != nullptr) PostMessageW(FHandle, WM_CLOSE, 0, 0);
}

bool TMainWindow::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    // The :: is needed: a plain name would find this member and not the free function. The same
    // goes for the other dialog calls below.
    return ::InputQuery(FHandle, caption, prompt, value);
}

void TMainWindow::ShowInformation(const std::string& text) { ::ShowInformation(FHandle, text); }

bool TMainWindow::ConfirmWarning(const std::string& text) { return ::ConfirmWarning(FHandle, text); }

void TMainWindow::ShowError(const std::string& message) {
    // Logged first, so that the record does not depend on the error box.
    if (FLog != nullptr) FLog->Line(message);
    Application::ShowException(Exception(message));
}

int TMainWindow::ShowSignalDialog(int level) { return ::ShowSignalDialog(FHandle, level); }

// Only the release of the right button opens the menu. The window comes to the foreground
// first, also while hidden, and the WM_NULL after the menu lets a click elsewhere close it.
void TMainWindow::WMTrayNotify(LPARAM mouseMessage) {
    if (static_cast<UINT>(mouseMessage) != WM_RBUTTONUP) return;
    SetForegroundWindow(FHandle);
    POINT cursor{};
    GetCursorPos(&cursor);
    FTrayMenu.Popup(FHandle, cursor);
    PostMessageW(FHandle, WM_NULL, 0, 0);
}

// Runs just before the menu opens, so both entries follow the box's presence at that moment. The
// dial test entry is not touched here: the monitor sets it through SetDialTestEnabled.
void TMainWindow::EnableTrayMenuEntries() {
    FTrayMenu.SetEnabled(cmSignalLevel, FMonitor.BoxPresent());
    FTrayMenu.SetEnabled(cmTestIncomingCall, FMonitor.BoxPresent());
}

// The result is dropped, as no other program waits for an answer here; OnCopyData passes it back.
void TMainWindow::DialFromCommandLine(const std::string& number) {
    Application::Guarded([&] {
        FMonitor.DialFromLink(number);
        return LRESULT{0};
    });
}

// Any program may send this window WM_COPYDATA: only a hand-over's tag counts, and its
// number is checked like every number from outside.
LRESULT TMainWindow::OnCopyData(const COPYDATASTRUCT* data) {
    // A tagged message without a payload gives an empty string, not nullopt, and so still goes to
    // the monitor. Only a null pointer or another tag ends in 0, which the sending start turns
    // into exit code 2; kDialTaken becomes 0 and kDialRefused 1.
    const std::optional<std::string> number = data != nullptr ? ReceivedDial(*data) : std::nullopt;
    if (!number) return 0;
    return FMonitor.DialFromLink(*number) == TLinkDialResult::Taken ? kDialTaken : kDialRefused;
}

// Only hides the window; the program runs on behind its tray icon.
void TMainWindow::OnCloseButton() { ShowWindow(FHandle, SW_HIDE); }

void TMainWindow::OnClearButton() { SendMessageW(FLogList, LB_RESETCONTENT, 0, 0); }

// Menu entries and child buttons share this one number space, so a new menu command must not reuse
// a control identifier.
void TMainWindow::OnCommand(UINT id) {
    switch (id) {
        case cmTestIncomingCall: FMonitor.TestIncomingCall(); return;
        case cmTestDial: FMonitor.TestDial(); return;
        case cmOutsideLineNumber: FMonitor.EditOutsideLineNumber(); return;
        case cmShowWindow: FMonitor.ShowLogWindow(); return;
        case cmCallJournal: FMonitor.ShowCallJournal(); return;
        case cmHelp: FMonitor.ShowHelp(); return;
        case cmExit: FMonitor.AskToExit(); return;
        case cmSignalLevel: FMonitor.EditSignalLevel(); return;
        case kCloseButton: OnCloseButton(); return;
        case kClearButton: OnClearButton(); return;
        default: return;
    }
}

LRESULT TMainWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A registered number is known only at run time and cannot be a case label. The test for 0
    // matters because WM_NULL is 0, as FTaskbarCreated is until it is registered: WMTrayNotify's
    // own WM_NULL would otherwise count as an Explorer restart.
    if (message == FTaskbarCreated && message != 0) {
        FTray->Restore();
        return 0;
    }
    switch (message) {
        case TTrayIcon::WM_TRAYNOTIFY: WMTrayNotify(lParam); return 0;
        case WM_INITMENUPOPUP:
            if (reinterpret_cast<HMENU>(wParam) == FTrayMenu.Handle()) EnableTrayMenuEntries();
            return 0;
        case WM_CONTEXTMENU: {
            // The casts to short keep the sign: on a monitor left of the primary one a low word of
            // 0xFF38 means -200, not 65336.
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (lParam == -1) {  // from the keyboard: at the window's top-left corner
                at = POINT{0, 0};
                ClientToScreen(FHandle, &at);
            }
            // Popup wants screen coordinates and the hit test client ones, so both points are
            // kept.
            POINT inClient = at;
            RECT client{};
            ScreenToClient(FHandle, &inClient);
            GetClientRect(FHandle, &client);
            if (!PtInRect(&client, inClient)) break;  // the caption bar has no menu
            FTrayMenu.Popup(FHandle, at);
            return 0;
        }
        case WM_COMMAND:
            // BN_CLICKED is 0. The list box's notifications carry other codes and are dropped
            // here.
            if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));  // also a menu entry's code
            return 0;
        case WM_TIMER:
            if (wParam == TTrayIcon::kRetryTimer) {
                FTray->OnRetryTimer();
                return 0;
            }
            if (wParam == kMailboxRetryTimer) {
                FMonitor.OnMailboxRetryTimer();
                return 0;
            }
            if (wParam == kReplyTimer) {
                FMonitor.OnReplyTimer();
                return 0;
            }
            if (wParam == kLinkBoxWaitTimer) {
                FMonitor.OnLinkBoxWaitTimer();
                return 0;
            }
            if (wParam != kHangUpTimer) break;
            FMonitor.OnHangUpTimer();
            return 0;
        // The payload is valid only during this message, and the sender is blocked until the
        // answer is returned or its wait runs out.
        case WM_COPYDATA: return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        case WM_POWERBROADCAST:
            // One wake-up can bring both events, the second when a user is present, so
            // SystemResumed may be called twice for it.
            if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) FMonitor.SystemResumed();
            return TRUE;
        case WM_CLOSE:
            // When RequestClose returns false the window simply stays.
            if (FMonitor.RequestClose()) DestroyWindow(FHandle);
            return 0;
        case WM_DESTROY:
            // Cleared at once, so that IsVisible, ShowMainWindow, CloseMainWindow and the
            // destructor do not use a dead handle; the quit message then ends the message loop.
            FHandle = nullptr;
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcW(FHandle, message, wParam, lParam);
}
