#pragma once
// What the Windows benchmarks share: a clock, and the CRM's side of a CallMonitor.exe that
// a benchmark started.
#include <windows.h>

#include <memory>

#include "ChildProcess.h"
#include "CrmPeer.h"

inline LONGLONG Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

inline double Milliseconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

// The mailbox once the monitor has opened it; none when the monitor ends or takes too long.
inline std::unique_ptr<TCrmPeer> ConnectToMonitor(TChildProcess& monitor, DWORD patienceMs) {
    const ULONGLONG deadline = GetTickCount64() + patienceMs;
    while (GetTickCount64() < deadline && !monitor.Wait(0)) {
        try {
            return std::make_unique<TCrmPeer>();
        } catch (const EMailboxMissing&) {
            Sleep(20);
        }
    }
    return nullptr;
}
