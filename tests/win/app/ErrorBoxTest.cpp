// An exception that escapes a message handler shows the standard error box, and the
// program goes on with the next message.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ModalDeadline.h"
#include "ProcessWindows.h"
#include "common/Exception.h"
#include "common/win32/Application.h"
#include "common/win32/Text.h"
#include "crm/win32/TFileMap.h"

namespace {

struct TShownBox {
    std::wstring Text;
    bool HasOk = false;
    bool HasCancel = false;
};

// Waits for this program's error box with this caption, notes what it shows and presses OK.
TShownBox PressOkOnBox(const std::wstring& caption) {
    TShownBox shown;
    const HWND box = AwaitDialog(GetCurrentProcessId(), caption);
    if (box == nullptr) return shown;
    shown.Text = MessageBoxText(box);
    shown.HasOk = GetDlgItem(box, IDOK) != nullptr && IsWindowVisible(GetDlgItem(box, IDOK));
    shown.HasCancel = GetDlgItem(box, IDCANCEL) != nullptr && IsWindowVisible(GetDlgItem(box, IDCANCEL));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return shown;
}

TEST(ErrorBox, ShowsTheEscapedExceptionUnderTheTitleAndCarriesOn) {
    Application::SetTitle("ZarvelCRM来电监视");
    TFileMap mailbox(1024);
    mailbox.SetMapName("CallMonitorTest_ErrorBox_" + std::to_string(GetCurrentProcessId()));
    int changes = 0;
    mailbox.SetOnChange([&](void*) {
        if (++changes == 1) throw Exception("注册消息失败");
    });
    mailbox.Open();

    TShownBox shown;
    std::thread presser([&] { shown = PressOkOnBox(GbkToWide(Application::Title())); });
    {
        const TModalDeadline deadline("the error box");
        EXPECT_EQ(SendMessageA(mailbox.Window(), mailbox.Message(), 0, 0), 0);
    }
    presser.join();
    EXPECT_EQ(shown.Text, L"注册消息失败.");
    EXPECT_TRUE(shown.HasOk);
    EXPECT_FALSE(shown.HasCancel);

    SendMessageA(mailbox.Window(), mailbox.Message(), 0, 0);
    EXPECT_EQ(changes, 2);
}

}  // namespace
