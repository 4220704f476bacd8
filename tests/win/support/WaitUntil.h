#pragma once
// Waiting for what another thread or program brings about: a condition polled until it
// holds, up to a generous deadline, never a fixed time.
#include <windows.h>

#include <cstdlib>

#include "common/win32/TickCount64.h"

// ms; generous, for a loaded machine. Programs run by an emulator take several times longer
// (the 32-bit ones under QEMU: a start alone took over 30 s at a load of 15 to 18), and their
// tests set CALLMONITOR_PATIENCE_MS. A wait ends as soon as its condition holds: a longer deadline
// costs time only when a test fails.
inline const DWORD kPatience = [] {
    const char* ms = std::getenv("CALLMONITOR_PATIENCE_MS");
    return ms != nullptr && *ms != '\0' ? static_cast<DWORD>(std::strtoul(ms, nullptr, 10)) : DWORD{30000};
}();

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
