// How often CallMonitor.exe is woken while it holds a box that says nothing, against the floor
// of a bare Wine process of the same prefix that only waits for messages (broadcast_floor.exe
// echo), both counted over the same seconds of the same run. Wine runs each Windows thread as
// a Linux thread, so a wake-up is a context switch of one of the process's Linux threads
// (/proc/PID/task/*/status, read through drive Z:). The load average is printed beside them,
// since a loaded machine preempts threads, which counts as well.
//
//   xvfb-run -a scripts/wine-run --prefix $PWD/build/win64/wineprefix
//       build/win64/bench/win/idle_wakeups_bench.exe [SECONDS]   (default 30; after boxsim install)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LoadAverage.h"
#include "MonitorUnderTest.h"
#include "ProcessGauge.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    Emulator boxes("wakeups" + std::to_string(GetCurrentProcessId()));
    boxes.Execute("plug box1");
    TChildProcess floor(BuiltProgram(BROADCAST_FLOOR_EXE), {L"echo"});
    TMonitorUnderTest monitor(&boxes);
    if (!monitor.Ready()) return 1;
    TProcessGauge monitorGauge(monitor.Id(), "CallMonitor.exe");
    TProcessGauge floorGauge(floor.Id(), "broadcast_floor.exe");
    Sleep(2000);  // both settle: start-up work is not idling

    std::printf("before: %s\n", LoadAverage().c_str());
    const TWakeSample monitorStart = monitorGauge.Wakes();
    const TWakeSample floorStart = floorGauge.Wakes();
    const LONGLONG start = Now();
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const TWakeSample monitorEnd = monitorGauge.Wakes();
    const TWakeSample floorEnd = floorGauge.Wakes();
    const double elapsed = Milliseconds(Now() - start) / 1000.0;
    std::printf("after: %s\n", LoadAverage().c_str());

    if (monitorStart.ContextSwitches < 0 || floorStart.ContextSwitches < 0 || monitorEnd.ContextSwitches < 0 ||
        floorEnd.ContextSwitches < 0) {
        std::printf("the Linux processes behind the programs were not found (not under Wine?)\n");
        return 1;
    }
    const double monitorRate = static_cast<double>(monitorEnd.ContextSwitches - monitorStart.ContextSwitches) / elapsed;
    const double floorRate = static_cast<double>(floorEnd.ContextSwitches - floorStart.ContextSwitches) / elapsed;
    std::printf("context switches at the start: CallMonitor.exe %lld over %d threads, floor %lld over %d threads\n",
                monitorStart.ContextSwitches, monitorStart.Threads, floorStart.ContextSwitches, floorStart.Threads);
    std::printf("over %.1f s: CallMonitor.exe holding an idle box %.1f wake-ups a second; "
                "a bare Wine process waiting for messages (floor) %.1f a second; difference %.1f a second\n",
                elapsed, monitorRate, floorRate, monitorRate - floorRate);
    if (floorRate > 0) std::printf("ratio to the floor: %.2f\n", monitorRate / floorRate);
    floor.Stop(L"BroadcastFloorEcho");
    return 0;
}
