#include "common/win32/TDialog.h"

#include <memory>

#include "common/Exception.h"
#include "common/win32/Application.h"
#include "common/win32/Handles.h"
#include "common/win32/Text.h"

namespace {

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int Scale(int value, int dpi) { return MulDiv(value, dpi, 96); }

using TFontHandle = TGdiHandle<HFONT>;

// The character set, not the face, decides where the Chinese comes from. On a Western system
// "MS Sans Serif" is a bitmap font without Chinese glyphs, and font linking, which fills
// TrueType faces such as Tahoma ("MS Shell Dlg 2") from a Chinese font when text is drawn,
// never fills a bitmap font and leaves the font's own glyphs without Chinese. Windows' font
// mapper weighs a differing character set above a differing face name (LOGFONT's lfCharSet:
// "This parameter is important in the font mapping process"), so asking for GB2312_CHARSET
// gets the system's Chinese face (SimSun, on every Windows from Vista on and on XP with the
// East Asian files) whatever the system locale, while on a Chinese system it is the face that
// the old request got already.
TFontHandle MakeFont(const TDialogFont& font, int dpi) {
    const std::wstring face = GbkToWide(font.Face);
    return TFontHandle(CreateFontW(Scale(font.Height, dpi), 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                   FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

// How a label draws its text (a static control with SS_LEFT | SS_NOPREFIX).
constexpr UINT kLabelDrawing = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;

// DLGTEMPLATEEX and its DLGITEMTEMPLATEEX entries, written as the words the dialog
// manager reads. Positions stay zero: the controls are placed in pixels once they exist.
class TTemplateWriter {
public:
    explicit TTemplateWriter(const TDialogLayout& layout, DWORD style) {
        Word(1);  // version
        Word(0xFFFF);
        Dword(0);  // help id
        Dword(0);  // extended style
        Dword(style);
        Word(static_cast<WORD>(layout.Controls.size()));
        Rectangle();
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(layout.Caption);
        for (const TDialogControl& control : layout.Controls) Control(control);
    }

    const DLGTEMPLATE* Template() const { return reinterpret_cast<const DLGTEMPLATE*>(FWords.data()); }

private:
    void Control(const TDialogControl& control) {
        if (FWords.size() % 2 != 0) Word(0);  // each entry starts on a DWORD
        const auto [className, style, exStyle] = Describe(control);
        Dword(0);  // help id
        Dword(exStyle);
        Dword(WS_CHILD | WS_VISIBLE | style | ((control.Style & csTabStop) ? WS_TABSTOP : 0) |
              ((control.Style & csGroup) ? WS_GROUP : 0));
        Rectangle();
        Dword(static_cast<DWORD>(control.Id));
        Word(0xFFFF);
        Word(className);
        Text(control.Kind == TControlKind::Icon ? std::string() : control.Text);
        Word(0);  // no creation data
    }

    struct TClass {
        WORD Atom;
        DWORD Style;
        DWORD ExStyle;
    };
    static TClass Describe(const TDialogControl& control) {
        constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;
        switch (control.Kind) {
            case TControlKind::Label: return {kStatic, SS_LEFT | SS_NOPREFIX, 0};
            case TControlKind::Icon: return {kStatic, SS_ICON, 0};
            case TControlKind::Edit: return {kEdit, ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
            case TControlKind::PushButton:
                return {kButton, static_cast<DWORD>((control.Style & csDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0};
            case TControlKind::RadioButton: return {kButton, BS_AUTORADIOBUTTON, 0};
        }
        return {kStatic, SS_LEFT, 0};
    }

    void Rectangle() {
        for (int i = 0; i < 4; ++i) Word(0);
    }
    void Text(const std::string& gbk) {
        for (wchar_t c : GbkToWide(gbk)) Word(static_cast<WORD>(c));
        Word(0);
    }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Word(WORD value) { FWords.push_back(value); }

    std::vector<WORD> FWords;  // the allocation is DWORD-aligned, as the header must be
};

// One showing of a dialog: its layout, its fonts, and the control windows in table order.
class TRunningDialog {
public:
    TRunningDialog(const TDialogLayout& layout, const TDialogEvents& events)
        : FLayout(layout), FEvents(events), FDpi(ScreenDpi()), FFont(MakeFont({}, FDpi)) {
        for (const TDialogControl& control : layout.Controls)
            FControlFonts.push_back(control.Font ? MakeFont(*control.Font, FDpi) : TFontHandle());
    }

    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* self = reinterpret_cast<TRunningDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (self == nullptr) return FALSE;
        INT_PTR result = FALSE;
        Application::Guarded([&] {
            result = self->Handle(dialog, message, wParam, lParam);
            return 0;
        });
        return result;
    }

private:
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_INITDIALOG: return Initialise(dialog);
            case WM_COMMAND: return Command(dialog, LOWORD(wParam), HIWORD(wParam));
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLORBTN: return Colour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            default: return FALSE;
        }
    }

    INT_PTR Initialise(HWND dialog) {
        // The children come in template order.
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            FWindows.push_back(child);
        if (FWindows.size() != FLayout.Controls.size()) throw Exception("The dialog's controls could not be made");

        for (std::size_t i = 0; i < FWindows.size(); ++i) {
            const TDialogControl& control = FLayout.Controls[i];
            HWND window = FWindows[i];
            SendMessageW(window, WM_SETFONT,
                         reinterpret_cast<WPARAM>(FControlFonts[i] ? FControlFonts[i].Get() : FFont.Get()), FALSE);
            if (control.Kind == TControlKind::Icon && control.Icon != nullptr)
                SendMessageW(window, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, control.Icon)), 0);
            SetWindowPos(window, nullptr, Scale(control.Left, FDpi), Scale(control.Top, FDpi),
                         Scale(control.Width, FDpi), Scale(control.Height, FDpi), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        PlaceDialog(dialog);
        if (FEvents.OnShow) FEvents.OnShow(dialog);
        // TRUE: the dialog manager gives the first tab stop the focus, unless OnShow placed it.
        return IsChild(dialog, GetFocus()) ? FALSE : TRUE;
    }

    void PlaceDialog(HWND dialog) const {
        RECT frame{0, 0, Scale(FLayout.ClientWidth, FDpi), Scale(FLayout.ClientHeight, FDpi)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        int left, top;
        if (FLayout.ScreenPosition) {
            left = Scale(FLayout.ScreenPosition->x, FDpi);
            top = Scale(FLayout.ScreenPosition->y, FDpi);
        } else {
            left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        }
        SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    const TDialogControl* Find(int id) const {
        for (const TDialogControl& control : FLayout.Controls)
            if (control.Id == id) return &control;
        return nullptr;
    }

    INT_PTR Command(HWND dialog, int id, int notification) {
        if (notification != BN_CLICKED) return FALSE;
        const TDialogControl* control = Find(id);
        const bool pushButton = control != nullptr && control->Kind == TControlKind::PushButton;
        if (!pushButton && id != IDCANCEL) return FALSE;  // Enter without a default button, a radio button
        if (FEvents.OnClose) FEvents.OnClose(dialog, id);
        EndDialog(dialog, id);
        return TRUE;
    }

    INT_PTR Colour(HDC dc, HWND window) const {
        for (std::size_t i = 0; i < FWindows.size(); ++i) {
            const auto& font = FLayout.Controls[i].Font;
            if (FWindows[i] != window || !font || !font->Color) continue;
            SetTextColor(dc, *font->Color);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
    }

    const TDialogLayout& FLayout;
    const TDialogEvents& FEvents;
    const int FDpi;
    TFontHandle FFont;
    std::vector<TFontHandle> FControlFonts;
    std::vector<HWND> FWindows;
};

DWORD DialogStyle(const TDialogLayout& layout) {
    return WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFOREGROUND | (layout.CaptionButtons ? WS_SYSMENU : 0);
}

}  // namespace

int ShowModalDialog(HWND owner, const TDialogLayout& layout, const TDialogEvents& events) {
    const TTemplateWriter dialogTemplate(layout, DialogStyle(layout));
    TRunningDialog running(layout, events);
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Template(), owner,
                                                   &TRunningDialog::Procedure, reinterpret_cast<LPARAM>(&running));
    if (result == -1) throw Exception("The dialog could not be shown");
    return static_cast<int>(result);
}

SIZE MeasureDialogText(const std::string& text, int maxWidth, const TDialogFont& font) {
    const int dpi = ScreenDpi();
    const TFontHandle handle = MakeFont(font, dpi);
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, handle.Get());
    const std::wstring wide = GbkToWide(text.empty() ? std::string(" ") : text);
    RECT bounds{0, 0, Scale(maxWidth, dpi), 0};
    DrawTextW(screen, wide.c_str(), static_cast<int>(wide.size()), &bounds, kLabelDrawing | DT_CALCRECT);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    // Back to 96 DPI, rounded up, so that scaling it again never gives less room.
    auto unscale = [dpi](LONG pixels) { return static_cast<LONG>((pixels * 96 + dpi - 1) / dpi); };
    return SIZE{unscale(bounds.right - bounds.left), unscale(bounds.bottom - bounds.top)};
}

int ScreenWidthAt96Dpi() { return MulDiv(GetSystemMetrics(SM_CXSCREEN), 96, ScreenDpi()); }
