#pragma once
// What a running process holds, as far as Wine can tell: its handles (every handle of the
// system is listed with its owner's id, so they are counted per process), its working set,
// and the resident and data sizes of the Linux process behind it (read from /proc through
// drive Z:, found by its command line and its Wine prefix); and how often its threads were
// woken (the context switches of every thread of the Linux process).
#include <windows.h>

#include <map>
#include <string>

struct TProcessSample {
    long Handles = -1;                  // -1 when the system does not list handles
    std::map<int, long> HandlesByType;  // the system's object type number -> handles of it
    SIZE_T WorkingSetBytes = 0;         // 0 when it cannot be read
    long VmRssKb = -1;                  // -1 off Wine, or when the Linux process is not found
    long VmDataKb = -1;
};

// The voluntary and involuntary context switches of every thread of the Linux process, -1
// when it is not found. A thread that waits and is woken counts one each time.
struct TWakeSample {
    long long ContextSwitches = -1;
    int Threads = 0;  // the Linux threads counted
};

class TProcessGauge {
public:
    // The process with this id, started from an executable whose file name is exeName.
    TProcessGauge(DWORD processId, const std::string& exeName);
    ~TProcessGauge();
    TProcessGauge(const TProcessGauge&) = delete;
    TProcessGauge& operator=(const TProcessGauge&) = delete;

    TProcessSample Sample();
    TWakeSample Wakes();

private:
    long CountHandles(std::map<int, long>& byType) const;
    int FindLinuxProcess() const;

    DWORD FProcessId;
    std::string FExeName;
    HANDLE FProcess;
    int FLinuxPid = -1;
};
