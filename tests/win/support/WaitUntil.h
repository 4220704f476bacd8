#pragma once
// Waiting for what another thread or program brings about: a condition polled until it
// holds, up to a generous deadline, never a fixed time.
#include <windows.h>

#include "common/win32/TickCount64.h"

inline constexpr DWORD kPatience = 30000;  // ms; generous, for a loaded machine

// Asks holds() until it is true, calling pause() between two looks; false when the deadline
// has passed first. holds() is asked once a round, so a state seen once counts even if it
// has moved on by the time of another look.
template <typename Condition, typename Pause>
bool PollUntil(Condition holds, DWORD timeoutMs, Pause pause) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!holds()) {
        if (GetTickCount64() > deadline) return false;
        pause();
    }
    return true;
}

// Polls until holds() is true; false when the deadline has passed first.
template <typename Condition>
bool WaitUntil(Condition holds, DWORD timeoutMs = kPatience) {
    return PollUntil(holds, timeoutMs, [] { Sleep(20); });
}

// The same on a thread with windows, whose work comes as messages: runs the thread's
// messages, as the program's message loop does, before each look at holds().
template <typename Condition>
bool PumpUntil(Condition holds, DWORD timeoutMs = kPatience) {
    const auto pumpThenAsk = [&] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        return holds();
    };
    return PollUntil(pumpThenAsk, timeoutMs, [] { MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT); });
}
