// The standard dialogs and the dialog builder, shown on the test's thread and driven from
// a second thread as a user would: keys and characters posted to the focused control,
// buttons clicked, the window closed. What they show is read back through the controls.
#include <windows.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ModalDeadline.h"
#include "ProcessWindows.h"
#include "app/MenuTexts.h"
#include "common/win32/Application.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/TDialog.h"
#include "common/win32/Text.h"
#include "doubles/CaseName.h"

namespace {

using TAction = std::function<void(HWND dialog)>;

// Runs show on this thread while act drives the dialog from another thread; a dialog still
// open at the deadline fails the test and is closed.
template <typename Show>
auto WhileShown(const std::string& caption, const TAction& act, Show show) {
    // The driver starts before show is called, because show keeps this thread in the dialog's
    // message loop until the dialog closes. The caption is the key by which the driver finds the
    // dialog, so it must be the one that show uses.
    std::thread driver([&] {
        const HWND dialog = AwaitDialog(GetCurrentProcessId(), GbkToWide(caption));
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog \"" << GbkToUtf8(caption) << "\" showed";
            return;
        }
        act(dialog);
    });
    // The lambda limits the deadline's life to the call of show: it is destroyed as soon as the
    // dialog has closed, before the wait for the driver. Show must return a value, since the
    // result is stored; callers of a void function return a dummy such as 0.
    auto result = [&] {
        const TModalDeadline deadline("the dialog \"" + GbkToUtf8(caption) + "\"");
        return show();
    }();
    // act usually writes to the caller's locals by reference, so the driver must have ended before
    // this returns. After the join those locals can be read without a lock.
    driver.join();
    return result;
}

// Gives the text in GBK, the encoding in which captions and typed texts are passed here, so that
// it compares directly with them. The buffer has one place more than the length for the terminator
// and is then cut to what was copied: "0,9" takes 4 places and ends with 3.
std::string TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return WideToGbk(text);
}

// GetFocus would tell only the focus of the calling thread, and the driver is not the dialog's
// thread, so the dialog's thread is asked. The call fails unless cbSize is set; the result is then
// null, as it is when nothing has the focus.
HWND Focused(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndFocus;
}

// Posted, so that the key passes through the dialog's message loop, where Enter and Escape get
// their meaning. The target is read once, so that both halves go to the same control even if the
// key-down moves the focus. In the key-up, the two top bits say that the key was down and is now
// released; the 1 is the repeat count.
void PostKey(HWND dialog, WPARAM key) {
    HWND target = Focused(dialog);
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// Posts finished characters, one for each UTF-16 unit, so that Chinese can be typed under whatever
// keyboard layout is active. It returns before the control has handled them; what depends on the
// result must be posted after them.
void Type(HWND dialog, const std::string& gbk) {
    for (wchar_t c : GbkToWide(gbk)) PostMessageW(Focused(dialog), WM_CHAR, c, 1);
}

// Posted, as a real click is, so that it comes after the keys and characters posted before.
void Click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// A control as the user sees it: its place in the dialog's client area, in pixels.
struct TSeenControl {
    std::wstring Class;
    std::string Text;
    RECT Place{};
    // The raw window style; for a button, the bits under BS_TYPEMASK tell its kind.
    LONG Style = 0;
};

// Lists the direct children in their z-order, which for a dialog's untouched controls is the order
// of creation. The layout test relies on this when it compares the n-th control seen with the n-th
// row of its table.
std::vector<TSeenControl> Controls(HWND dialog) {
    std::vector<TSeenControl> seen;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        RECT place;
        GetWindowRect(child, &place);
        // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points makes
        // it relative to the client area, so that the place no longer depends on where the dialog
        // stands.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        seen.push_back({className, TextOf(child), place, static_cast<LONG>(GetWindowLongPtrW(child, GWL_STYLE))});
    }
    return seen;
}

// A client rectangle starts at 0,0, so its right and bottom are the width and height.
SIZE ClientSize(HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    return {client.right, client.bottom};
}

// The room a label's text needs in the label's own font, wrapped at the label's width.
SIZE NeededRoom(HWND label) {
    RECT place;
    GetClientRect(label, &place);
    HDC dc = GetDC(label);
    // A fresh device context holds the system font, so the label's own font must be selected first
    // or the measure would be of other letters. The old font goes back before the context is
    // released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    const std::wstring text = GbkToWide(TextOf(label));
    // Only the width is given. DT_CALCRECT draws nothing: it lengthens the rectangle downwards to
    // hold the wrapped lines, and widens it if a single word is broader than the label.
    RECT needed{0, 0, place.right, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return {needed.right, needed.bottom};
}

// Nothing clipped and nothing hidden: every control inside the client area, no two
// overlapping, each label wide and high enough for its text.
void ExpectTidy(HWND dialog) {
    const SIZE client = ClientSize(dialog);
    const std::vector<TSeenControl> controls = Controls(dialog);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const RECT& a = controls[i].Place;
        EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= client.cx && a.bottom <= client.cy) << controls[i].Text;
        // Starting at i + 1 checks each pair once and no control against itself: three controls
        // give 0/1, 0/2 and 1/2.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            RECT overlap;
            // Controls that merely touch pass, because a rectangle's right and bottom edges lie
            // outside it: one ending at 100 and another starting at 100 share no area.
            EXPECT_FALSE(IntersectRect(&overlap, &a, &controls[j].Place))
                << controls[i].Text << " / " << controls[j].Text;
        }
    }
    HWND text = GetDlgItem(dialog, kDialogTextId);
    // Leaves only this function, so the driver still goes on to close the dialog. The dialog must
    // have a label with this id, and that is the label whose text is measured.
    ASSERT_NE(text, nullptr);
    RECT place;
    GetClientRect(text, &place);
    const SIZE needed = NeededRoom(text);
    // Exceeded when one word alone is wider than the label, which wrapping cannot cure.
    EXPECT_LE(needed.cx, place.right);
    EXPECT_LE(needed.cy, place.bottom);
}

// Joins the captions in child order, such as "OK|Cancel", so that one comparison covers which
// buttons there are and their order. Radio buttons are of the class "Button" too and would be
// listed as well.
std::string ButtonTexts(HWND dialog) {
    std::string texts;
    for (const TSeenControl& control : Controls(dialog))
        if (control.Class == L"Button") texts += (texts.empty() ? "" : "|") + control.Text;
    return texts;
}

// The push button that Enter presses, 0 for none (the dialog manager names IDOK then,
// whether or not there is such a button).
int DefaultButton(HWND dialog) {
    const LRESULT named = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(named) != DC_HASDEFID) return 0;
    HWND button = GetDlgItem(dialog, LOWORD(named));
    // The named id counts only if such a control exists and is drawn as the default. For the
    // signal-level layout, whose ids are 11, 12, 13 and -1, the manager names IDOK, GetDlgItem
    // finds nothing and the answer is 0.
    const bool isDefault =
        button != nullptr && (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    return isDefault ? LOWORD(named) : 0;
}

// Pixels at 96 DPI as they are on this screen.
int Scaled(int pixels) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // MulDiv rounds to the nearest whole pixel: 325 at 120 DPI is 406.25 and gives 406. Negative
    // font heights keep their sign: -13 gives -16.
    return MulDiv(pixels, dpi, 96);
}

const std::string kCaption = "ZarvelCRM设置拨外线号码";
const std::string kPrompt = "输入电话号码：（模拟有电话打进，ZarvelCRM来电功能是否正常）";

// The driver only collects what it sees; most comparisons follow on the test's thread once the
// dialog has closed. The field is overfilled and then left by Escape, so the last two checks also
// show that a dismissal does not touch the caller's value.
TEST(InputQuery, ShowsCaptionPromptAndTheValueSelectedInALimitedField) {
    struct TSeen {
        std::string Prompt, Edit, Buttons;
        LRESULT Limit = 0;
        // A start beyond the end is no possible selection, so if the edit control did not fill
        // these in, the checks for 0 and 3 fail.
        DWORD SelectionStart = 1, SelectionEnd = 0;
        bool EditFocused = false;
        int Default = 0;
        std::string AfterLongTyping;
    } seen;
    std::string value = "0,9";
    const bool accepted = WhileShown(
        kCaption,
        [&](HWND dialog) {
            HWND edit = GetDlgItem(dialog, kDialogEditId);
            seen.Prompt = TextOf(GetDlgItem(dialog, kDialogTextId));
            seen.Edit = TextOf(edit);
            seen.Buttons = ButtonTexts(dialog);
            seen.Limit = SendMessageW(edit, EM_GETLIMITTEXT, 0, 0);
            SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&seen.SelectionStart),
                         reinterpret_cast<LPARAM>(&seen.SelectionEnd));
            seen.EditFocused = Focused(dialog) == edit;
            seen.Default = DefaultButton(dialog);
            ExpectTidy(dialog);
            Type(dialog, std::string(300, '7'));
            PostKey(dialog, VK_ESCAPE);
        },
        [&] { return InputQuery(nullptr, kCaption, kPrompt, value); });

    EXPECT_EQ(seen.Prompt, kPrompt);
    EXPECT_EQ(seen.Edit, "0,9");
    EXPECT_EQ(seen.Buttons, "OK|Cancel");
    EXPECT_EQ(seen.Limit, 255);
    EXPECT_EQ(seen.SelectionStart, 0u);
    // "0,9" has three characters, so a selection from 0 to 3 is the whole value and the first key
    // typed replaces it.
    EXPECT_EQ(seen.SelectionEnd, 3u);
    EXPECT_TRUE(seen.EditFocused);
    EXPECT_EQ(seen.Default, IDOK);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(value, "0,9");
}

// The value starts empty, so the text returned is exactly what the field let in: of 300 characters
// the last 45 are dropped, and the click, posted after them, confirms the other 255.
TEST(InputQuery, TakesAtMost255Characters) {
    std::string value;
    ASSERT_TRUE(WhileShown(
        kCaption,
        [](HWND dialog) {
            Type(dialog, std::string(300, '7'));
            Click(dialog, IDOK);
        },
        [&] { return InputQuery(nullptr, kCaption, kPrompt, value); }));
    EXPECT_EQ(value, std::string(255, '7'));
}

struct TInputCase {
    const char* Name;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
    // instead of the bytes of the object.
    friend void PrintTo(const TInputCase& row, std::ostream* os) { *os << row.Name; }
    // Runs on the driver's thread and must end by closing the dialog; otherwise the deadline
    // closes it and fails the test.
    TAction Act;
    bool Accepted;
    std::string Value;  // afterwards
};

class InputQueryOutcome : public testing::TestWithParam<TInputCase> {};

TEST_P(InputQueryOutcome, GivesTheTextOnlyWhenConfirmed) {
    // Not empty and not a text that any row types, so that a kept value, an emptied one and a
    // replaced one can be told apart.
    std::string value = "0";
    const bool accepted =
        WhileShown(kCaption, GetParam().Act, [&] { return InputQuery(nullptr, kCaption, kPrompt, value); });
    EXPECT_EQ(accepted, GetParam().Accepted);
    EXPECT_EQ(value, GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Dismissals, InputQueryOutcome,
                         testing::Values(TInputCase{"OkKeepsTheValue", [](HWND d) { Click(d, IDOK); }, true, "0"},
                                         // Typing replaces the selected value.
                                         TInputCase{"EnterTakesTypedChinese",
                                                    [](HWND d) {
                                                        Type(d, "电话 12a");
                                                        PostKey(d, VK_RETURN);
                                                    },
                                                    true, "电话 12a"},
                                         TInputCase{"OkTakesAnEmptyField",
                                                    [](HWND d) {
                                                        // Backspace deletes the selected "0". Confirming an
                                                        // empty field is an answer, true with "", and not
                                                        // the same as cancelling, which leaves "0".
                                                        Type(d, "\b");
                                                        Click(d, IDOK);
                                                    },
                                                    true, ""},
                                         TInputCase{"Cancel",
                                                    [](HWND d) {
                                                        // Here and in the rows below, the typing comes first
                                                        // so that a dismissal which stored the field all the
                                                        // same would show as "99" instead of "0".
                                                        Type(d, "99");
                                                        Click(d, IDCANCEL);
                                                    },
                                                    false, "0"},
                                         TInputCase{"Escape",
                                                    [](HWND d) {
                                                        Type(d, "99");
                                                        PostKey(d, VK_ESCAPE);
                                                    },
                                                    false, "0"},
                                         TInputCase{"Closed",
                                                    [](HWND d) {
                                                        Type(d, "99");
                                                        PostMessageW(d, WM_CLOSE, 0, 0);
                                                    },
                                                    false, "0"},
                                         TInputCase{"AltF4",
                                                    [](HWND d) {
                                                        Type(d, "99");
                                                        // The command that Alt+F4 produces. The default
                                                        // window procedure turns it into WM_CLOSE, so this
                                                        // row takes the longer way to the same end as the
                                                        // one above.
                                                        PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
                                                    },
                                                    false, "0"}),
                         CaseName{});

struct TMessageCase {
    const char* Name;
    friend void PrintTo(const TMessageCase& row, std::ostream* os) { *os << row.Name; }
    std::function<bool(const std::string& text)> Show;  // true: confirmed
    // What the driver searches for, so it must be the caption the dialog really gets.
    std::string Caption;
    // The name of a system icon, to be loaded for the comparison, not a loaded icon.
    LPCSTR Icon;
    // Text goes in and Shown is expected in the label. They differ where the dialog changes the
    // text, as the error box does by adding a full stop.
    std::string Text, Shown;
    std::string Buttons;
    TAction Act;
    bool Confirmed;
};

class MessageDialog : public testing::TestWithParam<TMessageCase> {};

TEST_P(MessageDialog, ShowsItsKindAndTextWholeAndAnswers) {
    const TMessageCase& c = GetParam();
    struct TSeen {
        std::string Text, Buttons;
        HICON Icon = nullptr;
        int Default = 0;
    } seen;
    const bool confirmed = WhileShown(
        c.Caption,
        [&](HWND dialog) {
            seen.Text = TextOf(GetDlgItem(dialog, kDialogTextId));
            seen.Buttons = ButtonTexts(dialog);
            seen.Icon = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, kDialogIconId, STM_GETICON, 0, 0));
            seen.Default = DefaultButton(dialog);
            ExpectTidy(dialog);
            c.Act(dialog);
        },
        [&] { return c.Show(c.Text); });
    EXPECT_EQ(seen.Text, c.Shown);
    EXPECT_EQ(seen.Buttons, c.Buttons);
    // System icons are shared: loading one again gives the same handle, so equal handles mean the
    // same icon.
    EXPECT_EQ(seen.Icon, LoadIconA(nullptr, c.Icon));
    EXPECT_EQ(seen.Default, IDOK);
    EXPECT_EQ(confirmed, c.Confirmed);
}

const std::string kTitle = "ZarvelCRM来电监视";

// Gives the information box the signature of the table's Show. The box has no answer to pass on,
// so this returns true however it was closed.
bool Information(const std::string& text) {
    ShowInformation(nullptr, text);
    return true;
}
bool Warning(const std::string& text) { return ConfirmWarning(nullptr, text); }
bool Error(const std::string& text) {
    // ShowErrorBox is given no caption, and its row looks for the dialog under kTitle, so the
    // title must be set first. It stays set after the test.
    Application::SetTitle(kTitle);
    ShowErrorBox(nullptr, text);
    return true;
}

// For the warning, only OK and Enter confirm; Cancel, Escape and closing the window all answer
// false. The information rows expect true in any case, since Information returns nothing else:
// what InformationEscape checks is that Escape ends a dialog that has no Cancel button.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageDialog,
    testing::Values(TMessageCase{"HelpTextWhole", Information, "Information", IDI_INFORMATION, kHelpText, kHelpText,
                                 "OK", [](HWND d) { Click(d, IDOK); }, true},
                    TMessageCase{"InformationEscape", Information, "Information", IDI_INFORMATION, "拨号", "拨号", "OK",
                                 [](HWND d) { PostKey(d, VK_ESCAPE); }, true},
                    TMessageCase{"WarningOk", Warning, "Warning", IDI_WARNING, kExitQuestion, kExitQuestion,
                                 "OK|Cancel", [](HWND d) { Click(d, IDOK); }, true},
                    TMessageCase{"WarningEnter", Warning, "Warning", IDI_WARNING, kExitQuestion, kExitQuestion,
                                 "OK|Cancel", [](HWND d) { PostKey(d, VK_RETURN); }, true},
                    TMessageCase{"WarningCancel", Warning, "Warning", IDI_WARNING, kExitQuestion, kExitQuestion,
                                 "OK|Cancel", [](HWND d) { Click(d, IDCANCEL); }, false},
                    TMessageCase{"WarningEscape", Warning, "Warning", IDI_WARNING, kExitQuestion, kExitQuestion,
                                 "OK|Cancel", [](HWND d) { PostKey(d, VK_ESCAPE); }, false},
                    TMessageCase{"WarningClosed", Warning, "Warning", IDI_WARNING, kExitQuestion, kExitQuestion,
                                 "OK|Cancel", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, false},
                    TMessageCase{"ErrorBoxAddsTheFullStop", Error, kTitle, IDI_ERROR,
                                 "Unable to write to C:\\a\\Telconfig.ini", "Unable to write to C:\\a\\Telconfig.ini.",
                                 "OK", [](HWND d) { Click(d, IDOK); }, true}),
    CaseName{});

TEST(MessageDialog, WrapsTheHelpTextWithinTheScreen) {
    WhileShown(
        "Information",
        [](HWND dialog) {
            RECT window;
            GetWindowRect(dialog, &window);
            // These checks are non-fatal on purpose of the flow: a fatal one would leave the
            // lambda before the click at its end, and the dialog would stay open until the
            // deadline.
            EXPECT_GE(window.left, 0);
            EXPECT_GE(window.top, 0);
            EXPECT_LE(window.right, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_LE(window.bottom, GetSystemMetrics(SM_CYSCREEN));
            // Ten lines, some of them wrapped: more than ten lines high.
            RECT text;
            GetClientRect(GetDlgItem(dialog, kDialogTextId), &text);
            TEXTMETRICW metrics;
            HDC dc = GetDC(dialog);
            // Text metrics describe the font selected in the context, so the label's font has to
            // be selected before they are read.
            HGDIOBJ old = SelectObject(
                dc, reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(dialog, kDialogTextId, WM_GETFONT, 0, 0)));
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, old);
            ReleaseDC(dialog, dc);
            // If the font's lines are 13 pixels high, ten unwrapped lines fill 130, so the label
            // must be higher than that.
            EXPECT_GT(text.bottom, 10 * metrics.tmHeight);
            Click(dialog, IDOK);
        },
        [] {
            ShowInformation(nullptr, std::string(kHelpText));
            // WhileShown stores what show returns, and a void call cannot be stored.
            return 0;
        });
}

// A dialog of the signal-level kind: fixed position, no caption buttons, a label in a
// font of its own, two radio buttons in one group, a button that is not the default.
constexpr int kStrong = 11, kWeak = 12, kConfirm = 13;
const std::string kLevelCaption = "电信信号强弱设置";

// All places and sizes are pixels at 96 DPI, which the builder is expected to scale to the screen,
// the screen position included.
TDialogLayout LevelLayout() {
    TDialogLayout layout;
    layout.Caption = kLevelCaption;
    layout.ClientWidth = 325;
    layout.ClientHeight = 117;
    layout.ScreenPosition = POINT{299, 268};
    layout.CaptionButtons = false;
    // A negative height is the height of the characters without the line's internal leading, as in
    // LOGFONT.
    TDialogFont bold{"MS Sans Serif", -13, true, RGB(255, 0, 0)};
    // Each row gives kind, text, left, top, width, height, id, style flags and font. csGroup on
    // the first radio button opens the group, and csGroup on the push button ends it, so just the
    // two radio buttons exclude each other. The label's id is -1, so the tests reach it as the
    // first child instead of by id. An empty font means the builder's default.
    layout.Controls = {
        {TControlKind::Label, "如果来电号码正常，无需改变设置", 8, 8, 273, 16, -1, csNone, bold, nullptr},
        {TControlKind::RadioButton, "来电信号较强", 42, 40, 89, 17, kStrong, csTabStop | csGroup, {}, nullptr},
        {TControlKind::RadioButton, "来电信号较弱", 186, 40, 97, 17, kWeak, csNone, {}, nullptr},
        {TControlKind::PushButton, "确定", 125, 80, 75, 25, kConfirm, csTabStop | csGroup, {}, nullptr},
    };
    return layout;
}

struct TLevelRun {
    int Result = 0;
    // One entry for each call, so that a second call for the same dialog would show.
    std::vector<int> Closes;  // results OnClose saw
    // Noted while OnClose runs, because the controls no longer exist once ShowModalDialog has
    // returned.
    bool StrongChecked = false, WeakChecked = false;
};

TLevelRun ShowLevel(const TAction& act) {
    TLevelRun run;
    TDialogEvents events;
    // Checks kStrong and clears the rest of the id range from kStrong to kWeak, so the two ids
    // must stay next to each other. Each run thus starts from "strong", and a checked "weak" is
    // the driver's doing.
    events.OnShow = [](HWND dialog) { CheckRadioButton(dialog, kStrong, kWeak, kStrong); };
    events.OnClose = [&run](HWND dialog, int result) {
        run.Closes.push_back(result);
        run.StrongChecked = IsDlgButtonChecked(dialog, kStrong) == BST_CHECKED;
        run.WeakChecked = IsDlgButtonChecked(dialog, kWeak) == BST_CHECKED;
    };
    run.Result = WhileShown(kLevelCaption, act, [&] { return ShowModalDialog(nullptr, LevelLayout(), events); });
    return run;
}

// Everything is measured by the driver while the dialog is open and compared after it has closed,
// when the handles are no longer valid.
TEST(DialogBuilder, PlacesTheTableAtItsPixelsWithoutCaptionButtons) {
    const TDialogLayout layout = LevelLayout();
    std::vector<TSeenControl> controls;
    SIZE client{};
    RECT window{};
    LONG style = 0;
    LOGFONTW labelFont{}, radioFont{};
    COLORREF labelColour = 0;
    // Neither an id of the layout's buttons nor the 0 that DefaultButton gives for none, so a
    // reading that was never taken cannot pass.
    int defaultButton = -1;
    ShowLevel([&](HWND dialog) {
        controls = Controls(dialog);
        client = ClientSize(dialog);
        GetWindowRect(dialog, &window);
        style = static_cast<LONG>(GetWindowLongPtrW(dialog, GWL_STYLE));
        GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(GetWindow(dialog, GW_CHILD), WM_GETFONT, 0, 0)),
                   sizeof labelFont, &labelFont);
        GetObjectW(reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(dialog, kStrong, WM_GETFONT, 0, 0)), sizeof radioFont,
                   &radioFont);
        // Asks for the label's colour as the label itself does before it paints: the dialog sets
        // the text colour on the context it is handed, and the colour is read back from there. A
        // memory context serves, as nothing is drawn.
        HDC dc = CreateCompatibleDC(nullptr);
        SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetWindow(dialog, GW_CHILD)));
        labelColour = GetTextColor(dc);
        DeleteDC(dc);
        defaultButton = DefaultButton(dialog);
        Click(dialog, kConfirm);
    });

    EXPECT_EQ(client.cx, Scaled(325));
    EXPECT_EQ(client.cy, Scaled(117));
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(controls.size(), layout.Controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TDialogControl& wanted = layout.Controls[i];
        EXPECT_EQ(controls[i].Text, wanted.Text);
        EXPECT_EQ(controls[i].Place.left, Scaled(wanted.Left)) << wanted.Text;
        EXPECT_EQ(controls[i].Place.top, Scaled(wanted.Top)) << wanted.Text;
        // The width is scaled by itself, not derived from a scaled right edge: 89 at 120 DPI must
        // be 111.
        EXPECT_EQ(controls[i].Place.right - controls[i].Place.left, Scaled(wanted.Width)) << wanted.Text;
        EXPECT_EQ(controls[i].Place.bottom - controls[i].Place.top, Scaled(wanted.Height)) << wanted.Text;
    }
    // Row 3 is the push button. BS_DEFPUSHBUTTON would show here as a different type, even if the
    // dialog manager named no default.
    EXPECT_EQ(controls[3].Style & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(defaultButton, 0);
    EXPECT_EQ(style & WS_SYSMENU, 0);
    // WS_CAPTION is made of two bits, and one of them alone is only a border, so the whole mask is
    // compared.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(labelFont.lfHeight, Scaled(-13));
    EXPECT_EQ(labelFont.lfWeight, FW_BOLD);
    EXPECT_EQ(labelColour, RGB(255, 0, 0));
    // The radio button's row has an empty font, so these three checks fix the builder's default:
    // MS Sans Serif, 11 pixels high at 96 DPI, not bold.
    EXPECT_EQ(radioFont.lfHeight, Scaled(-11));
    EXPECT_EQ(radioFont.lfWeight, FW_NORMAL);
    EXPECT_STREQ(radioFont.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(window.left, Scaled(299));
    EXPECT_EQ(window.top, Scaled(268));
}

struct TLevelCase {
    const char* Name;
    friend void PrintTo(const TLevelCase& row, std::ostream* os) { *os << row.Name; }
    TAction Act;
    // Expected both as the return value of ShowModalDialog and as the result handed to OnClose.
    int Result;
    bool Strong;  // checked when it closed
};

class DialogBuilderOutcome : public testing::TestWithParam<TLevelCase> {};

TEST_P(DialogBuilderOutcome, TellsItsButtonFromADismissal) {
    const TLevelRun run = ShowLevel(GetParam().Act);
    EXPECT_EQ(run.Result, GetParam().Result);
    // A list with exactly one entry: OnClose must run once, neither skipped on a dismissal nor
    // repeated.
    EXPECT_EQ(run.Closes, std::vector<int>{GetParam().Result});
    EXPECT_EQ(run.StrongChecked, GetParam().Strong);
    EXPECT_EQ(run.WeakChecked, !GetParam().Strong);
}

INSTANTIATE_TEST_SUITE_P(Closes, DialogBuilderOutcome,
                         testing::Values(TLevelCase{"Button", [](HWND d) { Click(d, kConfirm); }, kConfirm, true},
                                         // The radio buttons are one group: checking one clears the other.
                                         TLevelCase{"OtherRadioThenButton",
                                                    [](HWND d) {
                                                        Click(d, kWeak);
                                                        Click(d, kConfirm);
                                                    },
                                                    kConfirm, false},
                                         // Enter without a default button presses nothing.
                                         TLevelCase{"EnterDoesNothing",
                                                    [](HWND d) {
                                                        // Without a default button the dialog manager turns
                                                        // Enter into IDOK. If that ended the dialog, the
                                                        // result would not be kConfirm, which only the click
                                                        // that follows gives.
                                                        PostKey(d, VK_RETURN);
                                                        Click(d, kConfirm);
                                                    },
                                                    kConfirm, true},
                                         TLevelCase{"Escape",
                                                    [](HWND d) {
                                                        // Changes the choice before dismissing: the result
                                                        // says IDCANCEL, yet OnClose still sees "weak"
                                                        // checked, so it is for the handler to look at the
                                                        // result before using the choice.
                                                        Click(d, kWeak);
                                                        PostKey(d, VK_ESCAPE);
                                                    },
                                                    IDCANCEL, false},
                                         TLevelCase{"Closed", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL,
                                                    true}),
                         CaseName{});

// While a dialog is open, the thread still serves its other windows: messages posted to
// them, and calls sent from another thread as the box's reader sends them.
constexpr UINT kPosted = WM_APP + 1, kSent = WM_APP + 2;
// Global, since a window procedure has no captures, and atomic, since the test's thread counts
// while the driver reads.
std::atomic<int> posted, sent;

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPosted) ++posted;
    // Answers with the new count, so the first call returns 1. DefWindowProcW would answer 0 for
    // this message, so the 1 proves that the procedure ran.
    if (message == kSent) return ++sent;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The second window belongs to the test's thread, which is inside the dialog's message loop
// meanwhile. Its messages are therefore handled only if that loop serves more than the dialog.
TEST(DialogBuilder, KeepsTheThreadsOtherWindowsServed) {
    // The counters are global and keep their values when the test is repeated in one process.
    posted = 0;
    sent = 0;
    WNDCLASSW windowClass{};
    windowClass.lpszClassName = L"DialogTestWindow";
    windowClass.lpfnWndProc = CountingProcedure;
    RegisterClassW(&windowClass);
    HWND other = CreateWindowW(L"DialogTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);

    LRESULT answer = 0;
    bool postedServed = false;
    ShowLevel([&](HWND dialog) {
        PostMessageW(other, kPosted, 0, 0);
        // Blocks the driver until the test's thread has answered. Sent messages are handled ahead
        // of posted ones, so the message posted just before may still be waiting when this
        // returns; hence the wait that follows.
        answer = SendMessageW(other, kSent, 0, 0);
        WaitUntil([] { return posted != 0; });
        // Read before the click, so it tells that the message was served while the dialog was
        // open, not afterwards.
        postedServed = posted == 1;
        Click(dialog, kConfirm);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(postedServed);
    // Only the thread that created a window can destroy it, so this is done here and not in the
    // driver.
    DestroyWindow(other);
}

// A dialog that nobody closes, as when it never showed where its driver looked: the test
// fails at its own deadline with what stayed open, instead of waiting for ctest's timeout.
TEST(ModalDeadline, FailsTheTestAndEndsADialogThatStaysOpen) {
    const ULONGLONG started = GetTickCount64();
    // Passes only if the block raises exactly one non-fatal failure containing this text, from
    // whichever thread. The 2 s in the text are the 2000 ms given to the deadline.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            const TModalDeadline deadline("the signal level dialog", 2000);
            ShowModalDialog(nullptr, LevelLayout());
        },
        "the signal level dialog was still open after 2 s: the test closed it");
    EXPECT_LT(GetTickCount64() - started, kPatience);
    MSG quit;
    // A WM_QUIT still queued would end the next message loop on this thread as soon as it began.
    // Only that message is looked for, and it is not removed.
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "a WM_QUIT left for the next test";
}

}  // namespace
