#pragma once
// Waiting for what another thread or program brings about: a condition polled until it
// holds, up to a generous deadline, never a fixed time.
#include <windows.h>

#include "common/win32/TickCount64.h"

inline constexpr DWORD kPatience = 30000;  // ms; generous, for a loaded machine

// Polls until holds() is true; false when the deadline has passed first.
template <typename Condition>
bool WaitUntil(Condition holds, DWORD timeoutMs = kPatience) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!holds()) {
        if (GetTickCount64() > deadline) return false;
        Sleep(20);
    }
    return true;
}
