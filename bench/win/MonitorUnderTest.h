#pragma once
// What the Windows benchmarks share: a clock, the CRM's side of a CallMonitor.exe that a
// benchmark started, and the floor its times are compared with.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "ChildProcess.h"
#include "CrmPeer.h"
#include "WaitUntil.h"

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
inline std::unique_ptr<TCrmPeer> ConnectToMonitor(TChildProcess& monitor, DWORD patienceMs = kPatience) {
    std::unique_ptr<TCrmPeer> peer;
    WaitUntil(
        [&] {
            if (monitor.Wait(0)) return true;
            try {
                peer = std::make_unique<TCrmPeer>();
                return true;
            } catch (const EMailboxMissing&) {
                return false;
            }
        },
        patienceMs);
    return peer;
}

// The bare broadcasts between two minimal processes in this prefix, measured now, beside
// whatever else runs: medians of a round trip of two broadcasts and of one broadcast's way.
struct TBroadcastFloor {
    double RoundTripMs;
    double OneBroadcastMs;
};

// floorProgram is broadcast_floor.exe's path in the build tree.
inline std::optional<TBroadcastFloor> MeasureBroadcastFloor(const char* floorProgram, int pingPongs) {
    TChildProcess echo(BuiltProgram(floorProgram), {L"echo"});
    const TRunResult ping = RunProgram(BuiltProgram(floorProgram), {L"ping", std::to_wstring(pingPongs)}, 120000);
    echo.Stop(L"BroadcastFloorEcho");
    TBroadcastFloor floor{};
    if (ping.ExitCode != 0 || std::sscanf(ping.Output.c_str(), "floor: round trip median %lf ms, one broadcast median %lf ms",
                                          &floor.RoundTripMs, &floor.OneBroadcastMs) != 2) {
        std::printf("the floor could not be measured: %s\n", ping.Output.c_str());
        return std::nullopt;
    }
    return floor;
}
