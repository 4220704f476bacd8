// How soon the CRM hears of a call: from the box's last report of a caller line (the LF) to
// crmpeer's receipt of the caller number, through CallMonitor.exe reading an emulated box.
// The rest of each line is sent first and given time to arrive, so that only the last
// report's way is measured. Its median is printed as a ratio to the floor measured first in
// the same run: one bare broadcast from a minimal process to another (target: at most 2.0).
//
//   xvfb-run -a scripts/wine-run --prefix $PWD/build/win64/wineprefix
//       build/win64/bench/win/call_latency_bench.exe   (one command line, after boxsim install)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "MonitorUnderTest.h"

namespace {

constexpr int kCalls = 200;
constexpr DWORD kLineSettles = 50;  // ms for the reports before the last to reach the monitor
constexpr double kTargetRatio = 2.0;

// One input report of the box: ID 4 and one character.
std::string ReportOf(char c) {
    char command[32];
    std::snprintf(command, sizeof command, "report box1 04 %02X", static_cast<unsigned char>(c));
    return command;
}

int Measure(Emulator& boxes, TCrmPeer& peer, const TBroadcastFloor& floor) {
    while (peer.WaitForRecord(500)) {
    }  // the box-state record of the claim
    std::vector<double> latencies;
    for (int call = 0; call < kCalls; ++call) {
        const std::string number = "1380013" + std::to_string(1000 + call);
        for (const char c : "ATCID" + number + "\r") boxes.Execute(ReportOf(c));
        Sleep(kLineSettles);
        if (peer.WaitForRecord(0)) {
            std::printf("call %d: a record came before the line ended\n", call);
            return 1;
        }
        const LONGLONG start = Now();
        boxes.Execute(ReportOf('\n'));
        const std::optional<std::string> record = peer.WaitForRecord(kPatience);
        const LONGLONG stop = Now();
        if (record != "\x01" + number) {
            std::printf("call %d: the CRM heard \"%s\"\n", call, record.value_or("nothing").c_str());
            return 1;
        }
        latencies.push_back(Milliseconds(stop - start));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("box's last report of a caller line to the CRM's receipt, %d calls: median %.3f ms, p99 %.3f ms, "
                "min %.3f ms, max %.3f ms\n",
                kCalls, latencies[kCalls / 2], latencies[kCalls * 99 / 100], latencies.front(), latencies.back());
    const double ratio = latencies[kCalls / 2] / floor.OneBroadcastMs;
    std::printf("ratio to the floor (one bare broadcast, median %.3f ms): %.2f (target at most %.2f: %s; %s)\n",
                floor.OneBroadcastMs, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED",
                LoadAverage().c_str());
    return 0;
}

}  // namespace

int main() {
    // Before any window of the monitor or of this side exists.
    const std::optional<TBroadcastFloor> floor = MeasureBroadcastFloor(BROADCAST_FLOOR_EXE, kCalls);
    if (!floor) return 1;
    Emulator boxes("latency" + std::to_string(GetCurrentProcessId()));
    boxes.Execute("plug box1");
    TMonitorUnderTest monitor(&boxes);
    return monitor.Ready() ? Measure(boxes, monitor.Peer(), *floor) : 1;
}
