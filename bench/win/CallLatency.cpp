// How soon the CRM hears of a call: from the box's last report of a caller line (the LF) to
// crmpeer's receipt of the caller number, through CallMonitor.exe reading an emulated box.
// The rest of each line is sent first and given time to arrive, so that only the last
// report's way is measured. Its median is printed as a ratio to the floor (target: at most
// 1.5): one bare broadcast from a process without windows to the CRM side's own window, among
// the same windows, taken between the calls of the same run (see RecordFloor.h). The floor of
// an empty session, measured before the monitor starts between two minimal processes, is
// shown beside it.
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
#include "RecordFloor.h"

namespace {

constexpr int kCalls = 200;
constexpr DWORD kSettles = 50;  // ms for what was sent before to reach the monitor and be done with
constexpr double kTargetRatio = 1.5;

// One input report of the box: ID 4 and one character.
std::string ReportOf(char c) {
    char command[32];
    std::snprintf(command, sizeof command, "report box1 04 %02X", static_cast<unsigned char>(c));
    return command;
}

struct TSpread {
    double Median, P99, Min, Max;
};

TSpread SpreadOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 99 / 100], times.front(), times.back()};
}

void Print(const char* what, const TSpread& s) {
    std::printf("%s, %d each: median %.3f ms, p99 %.3f ms, min %.3f ms, max %.3f ms\n", what, kCalls, s.Median, s.P99,
                s.Min, s.Max);
}

int Measure(Emulator& boxes, TCrmPeer& peer, const TBroadcastFloor& emptySession) {
    while (peer.WaitForRecord(500)) {
    }  // the box-state record of the claim
    TRecordFloor floor(BROADCAST_FLOOR_EXE, peer.Window(), kCalls);
    std::vector<double> latencies, floors, executes;
    for (int call = 0; call < kCalls; ++call) {
        const std::string number = "1380013" + std::to_string(1000 + call);
        for (const char c : "ATCID" + number + "\r") boxes.Execute(ReportOf(c));
        Sleep(kSettles);
        // The floor's broadcast between the line's first reports and its last, on a monitor at rest.
        const std::optional<double> way = floor.Measure(kPatience);
        if (!way) {
            std::printf("call %d: the floor's broadcast did not arrive\n", call);
            return 1;
        }
        floors.push_back(*way);
        Sleep(kSettles);
        if (peer.WaitForRecord(0)) {
            std::printf("call %d: a record came before the line ended\n", call);
            return 1;
        }
        const LONGLONG start = Now();
        boxes.Execute(ReportOf('\n'));
        const LONGLONG sent = Now();
        const std::optional<std::string> record = peer.WaitForRecord(kPatience);
        const LONGLONG stop = Now();
        if (record != "\x01" + number) {
            std::printf("call %d: the CRM heard \"%s\"\n", call, record.value_or("nothing").c_str());
            return 1;
        }
        latencies.push_back(Milliseconds(stop - start));
        executes.push_back(Milliseconds(sent - start));
    }
    const TSpread latency = SpreadOf(latencies);
    const TSpread floorSpread = SpreadOf(floors);
    Print("box's last report of a caller line to the CRM's receipt", latency);
    Print("floor: one bare broadcast to the CRM's window among the same windows", floorSpread);
    // Part of the latency is this side's: the report leaves from the emulator's own thread.
    Print("of the latency, the emulator's taking of the last report (to its thread and back)", SpreadOf(executes));
    const double ratio = latency.Median / floorSpread.Median;
    std::printf("ratio to the floor: %.2f (target at most %.2f: %s; %s)\n", ratio, kTargetRatio,
                ratio <= kTargetRatio ? "met" : "MISSED", LoadAverage().c_str());
    std::printf("ratio to the floor of an empty session (one broadcast, median %.3f ms, before the monitor started): "
                "%.2f\n",
                emptySession.OneBroadcastMs, latency.Median / emptySession.OneBroadcastMs);
    return 0;
}

}  // namespace

int main() {
    // Before any window of the monitor or of this side exists.
    const std::optional<TBroadcastFloor> emptySession = MeasureBroadcastFloor(BROADCAST_FLOOR_EXE, kCalls);
    if (!emptySession) return 1;
    Emulator boxes("latency" + std::to_string(GetCurrentProcessId()));
    boxes.Execute("plug box1");
    TMonitorUnderTest monitor(&boxes);
    return monitor.Ready() ? Measure(boxes, monitor.Peer(), *emptySession) : 1;
}
