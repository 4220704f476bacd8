#pragma once
// What the Windows benchmarks share: a clock, a CallMonitor.exe started with the CRM's side of
// its mailbox, and the floor its times are compared with.
#include <windows.h>
#include <imm.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "BoxReading.h"
#include "ChildProcess.h"
#include "Clock.h"
#include "CrmPeer.h"
#include "Emulator.h"
#include "WaitUntil.h"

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

// CallMonitor.exe (CALLMONITOR_EXE, its path in the build tree) started by a benchmark, with the
// CRM's side of its mailbox open in this process; stopped at the end of the scope. Given the
// emulator of a box plugged before, it is ready once the monitor reads that box.
class TMonitorUnderTest {
public:
    explicit TMonitorUnderTest(Emulator* boxes = nullptr, const std::string& box = "box1")
        : FMonitor(BuiltProgram(CALLMONITOR_EXE), {}) {
        // This side owns no IME window, as crmpeer does: one window fewer for every broadcast to visit.
        ImmDisableIME(static_cast<DWORD>(-1));
        FPeer = ConnectToMonitor(FMonitor);
        if (!FPeer) {
            std::printf("CallMonitor.exe did not open its mailbox (is another copy running?)\n");
            return;
        }
        if (boxes != nullptr && !AwaitReading(*boxes, box)) {
            std::printf("CallMonitor.exe did not read the box (is boxsim installed in this prefix?)\n");
            return;
        }
        FReady = true;
    }
    ~TMonitorUnderTest() { FMonitor.Stop(L"TfrmArdwen"); }
    TMonitorUnderTest(const TMonitorUnderTest&) = delete;
    TMonitorUnderTest& operator=(const TMonitorUnderTest&) = delete;

    // False, with the reason printed, when the monitor did not come up as asked.
    bool Ready() const { return FReady; }
    TCrmPeer& Peer() { return *FPeer; }
    DWORD Id() const { return FMonitor.Id(); }

private:
    TChildProcess FMonitor;
    std::unique_ptr<TCrmPeer> FPeer;
    bool FReady = false;
};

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
    if (ping.ExitCode != 0 ||
        std::sscanf(ping.Output.c_str(), "floor: round trip median %lf ms, one broadcast median %lf ms",
                    &floor.RoundTripMs, &floor.OneBroadcastMs) != 2) {
        std::printf("the floor could not be measured: %s\n", ping.Output.c_str());
        return std::nullopt;
    }
    return floor;
}
