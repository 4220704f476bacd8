// The monitor over a long run, through the real programs: CallMonitor.exe, a box emulated
// here and the CRM's side of the mailbox.
//  1. CYCLES plug/unplug cycles of the box, each waited for until the CRM has heard the
//     box come and go. Every tenth of the run the monitor's handles, working set and the
//     Linux process's VmRSS and VmData are printed. After the first 100 cycles nothing may
//     grow: the handles stay the same, the memory within a small margin. A run of fewer
//     than 200 cycles is judged from its middle, and its handles may rise by one: Wine
//     opens one handle of its own once, at no fixed cycle among the first hundred.
//  2. CALLS calls, each read by the CRM before the next rings: none may be lost.
// Exit code 0 when both hold.
//
//   xvfb-run -a scripts/wine-run --prefix $PWD/build/win64/wineprefix
//       build/win64/bench/win/soak.exe [CYCLES [CALLS]]   (default 1000 and 10000; after boxsim install)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MonitorUnderTest.h"
#include "ProcessGauge.h"

namespace {

const std::string kPresent = "\x02"
                             "1";
const std::string kAbsent = "\x02"
                            "0";
// Memory may move a little with the heap's own bookkeeping; a leak of a few hundred bytes
// a cycle exceeds this within a few hundred cycles.
constexpr long kMemorySlackKb = 512;

// Until the CRM hears `wanted`; other records (a read error of the box that went) are counted.
bool AwaitRecord(TCrmPeer& peer, const std::string& wanted, int& others) {
    while (const std::optional<std::string> record = peer.WaitForRecord(kPatience)) {
        if (*record == wanted) return true;
        ++others;
    }
    return false;
}

void Print(int cycle, const TProcessSample& s) {
    std::printf("%6d cycles: %4ld handles, working set %6lu kB, VmRSS %6ld kB, VmData %6ld kB\n", cycle, s.Handles,
                static_cast<unsigned long>(s.WorkingSetBytes / 1024), s.VmRssKb, s.VmDataKb);
    std::fflush(stdout);
}

bool Grew(const char* what, long first, long last, long slack) {
    if (last <= first + slack) return false;
    std::printf("GROWTH: %s from %ld to %ld\n", what, first, last);
    return true;
}

bool PlugCycles(Emulator& boxes, TCrmPeer& peer, TProcessGauge& gauge, int cycles) {
    const int every = cycles >= 10 ? cycles / 10 : 1;
    std::vector<TProcessSample> samples;
    int others = 0;
    const LONGLONG start = Now();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        boxes.Execute("plug box1");
        if (!AwaitRecord(peer, kPresent, others)) {
            std::printf("cycle %d: the CRM never heard the box come\n", cycle);
            return false;
        }
        boxes.Execute("unplug box1");
        if (!AwaitRecord(peer, kAbsent, others)) {
            std::printf("cycle %d: the CRM never heard the box go\n", cycle);
            return false;
        }
        if (cycle % every == 0) {
            samples.push_back(gauge.Sample());
            Print(cycle, samples.back());
        }
    }
    std::printf("%d plug/unplug cycles in %.1f s; other records heard: %d\n", cycles,
                Milliseconds(Now() - start) / 1000.0, others);
    const bool shortRun = cycles < 200;
    const TProcessSample& first =
        samples[shortRun ? std::max<std::size_t>(samples.size() / 2, 1) - 1 : 100 / every - 1];
    const TProcessSample& last = samples.back();
    bool grew = Grew("handles", first.Handles, last.Handles, shortRun ? 1 : 0);
    for (const auto& [type, count] : last.HandlesByType) {
        const auto before = first.HandlesByType.find(type);
        const long was = before == first.HandlesByType.end() ? 0 : before->second;
        if (count != was) std::printf("  handles of object type %d: %ld, then %ld\n", type, was, count);
    }
    grew |= Grew("working set (kB)", static_cast<long>(first.WorkingSetBytes / 1024),
                 static_cast<long>(last.WorkingSetBytes / 1024), kMemorySlackKb);
    grew |= Grew("VmRSS (kB)", first.VmRssKb, last.VmRssKb, kMemorySlackKb);
    grew |= Grew("VmData (kB)", first.VmDataKb, last.VmDataKb, kMemorySlackKb);
    return !grew;
}

bool Calls(Emulator& boxes, TCrmPeer& peer, int calls) {
    int others = 0;
    boxes.Execute("plug box1");
    if (!AwaitRecord(peer, kPresent, others) || !AwaitReading(boxes, "box1")) {
        std::printf("the monitor did not take the box\n");
        return false;
    }
    int lost = 0;
    const LONGLONG start = Now();
    for (int call = 0; call < calls; ++call) {
        const std::string number = "139" + std::to_string(10000000 + call);
        boxes.Execute("ring box1 " + number);
        const std::optional<std::string> record = peer.WaitForRecord(kPatience);
        if (record != "\x01" + number) {
            ++lost;
            std::printf("call %d: the CRM heard \"%s\"\n", call, record.value_or("nothing").c_str());
            while (peer.WaitForRecord(1000)) {
            }
        }
    }
    std::printf("%d calls in %.1f s, each read before the next: %d lost\n", calls, Milliseconds(Now() - start) / 1000.0,
                lost);
    return lost == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 10000;
    Emulator boxes("soak" + std::to_string(GetCurrentProcessId()));
    TMonitorUnderTest monitor;
    if (!monitor.Ready()) return 1;
    TProcessGauge gauge(monitor.Id(), "CallMonitor.exe");
    const bool flat = cycles <= 0 || PlugCycles(boxes, monitor.Peer(), gauge, cycles);
    const bool none = calls <= 0 || Calls(boxes, monitor.Peer(), calls);
    return flat && none ? 0 : 1;
}
