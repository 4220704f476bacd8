/*
 * Chooses between two user32 calls that may each be missing. They are looked up once into a table,
 * which LetMessageThrough reads anew on each call, so pointers replaced through MessageFilterCalls
 * count from the next call on.
 */
#include "common/win32/MessageFilter.h"

#include "common/win32/SystemCalls.h"

namespace {
constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW and MSGFLT_ADD

TMessageFilterCalls User32Calls() {
    TMessageFilterCalls calls;
    calls.ChangeWindowMessageFilterEx =
        SystemCall<TMessageFilterCalls::ChangeWindowMessageFilterEx_t>("user32.dll", "ChangeWindowMessageFilterEx");
    calls.ChangeWindowMessageFilter =
        SystemCall<TMessageFilterCalls::ChangeWindowMessageFilter_t>("user32.dll", "ChangeWindowMessageFilter");
    return calls;
}
}  // namespace

TMessageFilterCalls& MessageFilterCalls() {
    // Filled at the first call and handed out by reference, so a change made by one caller is seen
    // by the others.
    static TMessageFilterCalls calls = User32Calls();
    return calls;
}

bool LetMessageThrough(HWND window, UINT message) {
    const TMessageFilterCalls& calls = MessageFilterCalls();
    // The per-window call is tried first because the other one opens the whole process to the
    // message.
    if (calls.ChangeWindowMessageFilterEx)
        return calls.ChangeWindowMessageFilterEx(window, message, kAllow, nullptr) != FALSE;
    if (calls.ChangeWindowMessageFilter) return calls.ChangeWindowMessageFilter(message, kAllow) != FALSE;
    return true;
}
