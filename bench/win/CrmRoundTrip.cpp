// What the CRM waits for: from writing a state query to the monitor's answer arriving back,
// over 1,000 round trips, as a ratio to the floor (target: at most 1.25). The floor is a round
// trip of two bare broadcasts between two minimal processes, measured while the monitor and
// this CRM side run: every broadcast visits every top-level window, so both sides must see
// the same ones. The floor of an empty session, measured before the monitor starts, is shown
// beside it. Then it sends a burst of 10,000 queries and checks that the monitor still
// answers. Stops the monitor at the end.
//
//   xvfb-run -a scripts/wine-run --prefix $PWD/build/win64/wineprefix
//       build/win64/bench/win/crm_roundtrip_bench.exe   (one command line)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "LoadAverage.h"
#include "MonitorUnderTest.h"

namespace {

constexpr int kRoundTrips = 1000;
constexpr int kWarmUp = 50;
constexpr int kBurst = 10000;
constexpr const char* kQuery = "\x03";

bool IsAnswer(const std::optional<std::string>& record) { return record && record->size() == 2 && (*record)[0] == 2; }

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// What one broadcast costs the writer here: the system posts it to every top-level window,
// and asks the server about each of them, so the price of one server request sets it.
void ShowBroadcastCost() {
    int windows = 0;
    EnumWindows(&CountWindow, reinterpret_cast<LPARAM>(&windows));
    const HWND foreign = FindWindowA("TfrmArdwen", nullptr);
    const UINT unheard = RegisterWindowMessageA("CallMonitorBenchUnheard");
    constexpr int kCalls = 200;

    LONGLONG start = Now();
    for (int i = 0; i < kCalls; ++i) GetWindowLongA(foreign, GWL_STYLE);
    const double request = Milliseconds(Now() - start) / kCalls;
    start = Now();
    for (int i = 0; i < kCalls; ++i) PostMessageA(HWND_BROADCAST, unheard, 0, 0);
    const double broadcast = Milliseconds(Now() - start) / kCalls;
    std::printf("one server request: %.3f ms; one broadcast post: %.3f ms (%d top-level windows)\n", request, broadcast,
                windows);
}

constexpr double kTargetRatio = 1.25;

int Measure(TCrmPeer& peer, const TBroadcastFloor& emptySession) {
    ShowBroadcastCost();
    for (int i = 0; i < kWarmUp; ++i) peer.Request(kQuery, kPatience);
    const std::optional<TBroadcastFloor> floor = MeasureBroadcastFloor(BROADCAST_FLOOR_EXE, kRoundTrips);
    if (!floor) return 1;

    std::vector<double> trips;
    trips.reserve(kRoundTrips);
    for (int i = 0; i < kRoundTrips; ++i) {
        const LONGLONG start = Now();
        if (!IsAnswer(peer.Request(kQuery, kPatience))) {
            std::printf("round trip %d: no answer\n", i);
            return 1;
        }
        trips.push_back(Milliseconds(Now() - start));
    }
    std::sort(trips.begin(), trips.end());
    std::printf("state query round trip over %d trips: median %.3f ms, p99 %.3f ms, min %.3f ms, max %.3f ms\n",
                kRoundTrips, trips[kRoundTrips / 2], trips[kRoundTrips * 99 / 100], trips.front(), trips.back());
    const double ratio = trips[kRoundTrips / 2] / floor->RoundTripMs;
    std::printf("ratio to the floor (round trip of two bare broadcasts beside the running monitor, median %.3f ms): "
                "%.2f (target at most %.2f: %s; %s)\n",
                floor->RoundTripMs, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED",
                LoadAverage().c_str());
    std::printf("ratio to the floor of an empty session (median %.3f ms, before the monitor started): %.2f\n",
                emptySession.RoundTripMs, trips[kRoundTrips / 2] / emptySession.RoundTripMs);

    // The burst: queries as fast as they can be written, answers taken as they come.
    int answers = 0;
    const LONGLONG burstStart = Now();
    for (int i = 0; i < kBurst; ++i) {
        peer.Send(kQuery);
        while (peer.WaitForRecord(0)) ++answers;
    }
    while (peer.WaitForRecord(1000)) ++answers;  // until the monitor has been quiet for 1 s
    const double burstMs = Milliseconds(Now() - burstStart);
    std::printf("burst of %d queries: %.0f ms, %d broadcasts heard back\n", kBurst, burstMs, answers);

    const LONGLONG start = Now();
    const bool answered = IsAnswer(peer.Request(kQuery, kPatience));
    std::printf("state query after the burst: %s (%.3f ms)\n", answered ? "answered" : "NOT answered",
                Milliseconds(Now() - start));
    return answered ? 0 : 1;
}

}  // namespace

int main() {
    // Before any window of the monitor or of this side exists.
    const std::optional<TBroadcastFloor> floor = MeasureBroadcastFloor(BROADCAST_FLOOR_EXE, kRoundTrips);
    if (!floor) return 1;
    TMonitorUnderTest monitor;
    return monitor.Ready() ? Measure(monitor.Peer(), *floor) : 1;
}
