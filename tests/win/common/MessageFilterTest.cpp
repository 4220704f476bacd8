/*
 * Checks which of user32's message filter calls LetMessageThrough picks, what it passes on and how
 * it reports the outcome. The fixture swaps the function pointers in the table that
 * MessageFilterCalls() returns by reference, so the recorders note each request in a shared list
 * and return a preset answer. A file map's Open is then run against the same recorders, and the
 * last test leaves the table alone and asks the real system.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win32/MessageFilter.h"
#include "crm/win32/TFileMap.h"

namespace {
// What the filter calls were asked, by recording stand-ins for user32's.
struct TFilterRequest {
    std::string Call;
    HWND Window;
    UINT Message;
    DWORD Action;
    // Compares every member, which lets a whole list of requests be checked at once, order
    // included.
    bool operator==(const TFilterRequest&) const = default;
};
std::vector<TFilterRequest> requests;
BOOL answer = TRUE;

BOOL WINAPI RecordEx(HWND window, UINT message, DWORD action, void*) {
    requests.push_back({"Ex", window, message, action});
    return answer;
}
// This call takes no window, so a null one is recorded and tells the two calls apart along with
// the name.
BOOL WINAPI RecordProcessWide(UINT message, DWORD action) {
    requests.push_back({"ProcessWide", nullptr, message, action});
    return answer;
}

// Puts the recording calls (or none) in place of user32's for one test.
class MessageFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before a test calls Use, so that TearDown can put the real pointers back for tests
        // outside this fixture.
        saved = MessageFilterCalls();
        requests.clear();
        answer = TRUE;
    }
    void TearDown() override { MessageFilterCalls() = saved; }
    static void Use(bool windows7, bool vista) {
        // A null pointer plays a Windows version that does not have the call.
        MessageFilterCalls().ChangeWindowMessageFilterEx = windows7 ? &RecordEx : nullptr;
        MessageFilterCalls().ChangeWindowMessageFilter = vista ? &RecordProcessWide : nullptr;
    }
    TMessageFilterCalls saved;
};

// Not a real window: the value only travels to the recorders, which never use it.
const HWND kWindow = reinterpret_cast<HWND>(0x1234);
constexpr UINT kMessage = 0xC123;
}  // namespace

TEST_F(MessageFilter, UsesTheMostPreciseCallThisWindowsHas) {
    struct Row {
        const char* System;
        bool Windows7, Vista;
        std::vector<TFilterRequest> Asked;
    };
    const Row rows[] = {
        {"Windows 7 and later: this window only", true, true, {{"Ex", kWindow, kMessage, 1}}},
        {"Vista: the whole process", false, true, {{"ProcessWide", nullptr, kMessage, 1}}},
        {"XP: no filter, nothing to ask", false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.System);
        // SetUp runs once for the whole test, so each row has to drop the requests of the one
        // before.
        requests.clear();
        Use(row.Windows7, row.Vista);
        // True in the last row too: where there is no filter to ask, the message counts as let
        // through.
        EXPECT_TRUE(LetMessageThrough(kWindow, kMessage));
        EXPECT_EQ(requests, row.Asked);
    }
}

TEST_F(MessageFilter, ReportsARefusal) {
    Use(true, true);
    answer = FALSE;
    EXPECT_FALSE(LetMessageThrough(kWindow, kMessage));
}

TEST_F(MessageFilter, TheMailboxLetsItsMessageThroughToItsWindow) {
    Use(true, true);
    TFileMap map(1024);
    // The process id keeps the name apart from that of another run at the same time.
    map.SetMapName("CallMonitorFilterTest" + std::to_string(GetCurrentProcessId()));
    map.Open();
    ASSERT_NE(map.Message(), 0u);
    EXPECT_EQ(requests, (std::vector<TFilterRequest>{{"Ex", map.Window(), map.Message(), 1}}));
}

// Wine has the calls: the real ones accept the request.
TEST(MessageFilterOfThisSystem, AcceptsARegisteredMessage) {
    const UINT message = RegisterWindowMessageA("CallMonitorFilterTest");
    const HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Needed beside the next check, since LetMessageThrough also returns true when it finds no
    // call at all.
    EXPECT_NE(MessageFilterCalls().ChangeWindowMessageFilterEx, nullptr);
    EXPECT_TRUE(LetMessageThrough(window, message));
    DestroyWindow(window);
}
