/*
 * Counts a process's handles and reads its memory and context switches, combining Windows calls
 * with the Linux /proc files that Wine shows under drive Z:. Sample and Wakes share the Linux
 * process id: whichever runs first looks it up by command line and Wine prefix, and once found it
 * is kept for later calls. A source that cannot be read leaves its default in the sample, so one
 * failure does not spoil the other figures.
 */
#include "ProcessGauge.h"

#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The layout of NtQuerySystemInformation's class 16 (SystemHandleInformation).
struct TSystemHandleEntry {
    ULONG OwnerPid;
    BYTE ObjectType;
    BYTE HandleFlags;
    USHORT HandleValue;
    PVOID ObjectPointer;
    ULONG AccessMask;
};
// The array is declared with one element but stands for Count entries lying one after another in
// the buffer.
struct TSystemHandleInformation {
    ULONG Count;
    TSystemHandleEntry Handles[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using TNtQuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A value in kB from a /proc/PID/status text, -1 when missing.
long StatusKb(const std::string& status, const std::string& key) {
    // The newline ties the key to the start of a line, so a key on the very first line would not
    // be found.
    const std::size_t at = status.find("\n" + key + ":");
    // The 2 skips the newline and the colon; atol then passes the blanks and stops at the unit.
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + key.size() + 2);
}

}  // namespace

TProcessGauge::TProcessGauge(DWORD processId, const std::string& exeName)
    : FProcessId(processId), FExeName(exeName),
      FProcess(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId)) {}

TProcessGauge::~TProcessGauge() {
    if (FProcess != nullptr) CloseHandle(FProcess);
}

TProcessSample TProcessGauge::Sample() {
    TProcessSample sample;
    sample.Handles = CountHandles(sample.HandlesByType);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    // Without a process handle the working set stays 0, while the handle count and the /proc
    // figures are still taken.
    if (FProcess != nullptr && GetProcessMemoryInfo(FProcess, &memory, sizeof memory))
        sample.WorkingSetBytes = memory.WorkingSetSize;
    // A failed search leaves -1, so the next call searches again.
    if (FLinuxPid < 0) FLinuxPid = FindLinuxProcess();
    if (FLinuxPid >= 0) {
        const std::string status = ReadWhole("Z:\\proc\\" + std::to_string(FLinuxPid) + "\\status");
        sample.VmRssKb = StatusKb(status, "VmRSS");
        sample.VmDataKb = StatusKb(status, "VmData");
    }
    return sample;
}

TWakeSample TProcessGauge::Wakes() {
    TWakeSample sample;
    if (FLinuxPid < 0) FLinuxPid = FindLinuxProcess();
    if (FLinuxPid < 0) return sample;
    const std::string tasks = "Z:\\proc\\" + std::to_string(FLinuxPid) + "\\task\\";
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((tasks + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return sample;
    // From here the process counts as found: the total starts at 0 instead of the -1 that means it
    // was not.
    sample.ContextSwitches = 0;
    do {
        // Skips "." and "..", which atoi turns into 0; the thread directories have positive
        // numbers as names.
        if (std::atoi(entry.cFileName) <= 0) continue;
        const std::string status = ReadWhole(tasks + entry.cFileName + "\\status");
        ++sample.Threads;
        for (const char* key : {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"}) {
            // The leading newline matters: "voluntary_ctxt_switches" is also the tail of the
            // nonvoluntary key.
            const std::size_t at = status.find(std::string("\n") + key + ":");
            if (at != std::string::npos)
                sample.ContextSwitches += std::atoll(status.c_str() + at + std::strlen(key) + 2);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return sample;
}

// Fetches the handle table of the whole system and keeps the entries whose owner is this process;
// -1 when the query is missing or fails.
long TProcessGauge::CountHandles(std::map<int, long>& byType) const {
    const auto query = reinterpret_cast<TNtQuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            // Doubling guarantees progress even when the reported size is no larger than the
            // buffer. From 65536 bytes, a need of 100000 gives 131072 and a need of 300000 gives
            // 300000.
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
            continue;
        }
        if (status != 0) return -1;
        break;
    }
    const auto* info = reinterpret_cast<const TSystemHandleInformation*>(buffer.data());
    long count = 0;
    for (ULONG i = 0; i < info->Count; ++i) {
        if (info->Handles[i].OwnerPid != FProcessId) continue;
        ++count;
        ++byType[info->Handles[i].ObjectType];
    }
    return count;
}

// Wine shows a process's Windows command line as its Linux one, and keeps WINEPREFIX in
// its environment. One copy of the program runs per prefix.
int TProcessGauge::FindLinuxProcess() const {
    char prefix[MAX_PATH] = {};
    if (GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH) == 0) return -1;
    // The closing NUL makes the whole value match: a prefix "/a/b" must not accept "/a/bc".
    const std::string wantedPrefix = std::string("WINEPREFIX=") + prefix + '\0';
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) return -1;
    int found = -1;
    do {
        const int pid = std::atoi(entry.cFileName);
        if (pid <= 0) continue;
        const std::string directory = std::string("Z:\\proc\\") + entry.cFileName + "\\";
        const std::string commandLine = ReadWhole(directory + "cmdline");
        const std::string program = commandLine.substr(0, commandLine.find('\0'));
        // The backslash forces a whole file name, so a longer name with the same ending is passed
        // over.
        if (!program.ends_with("\\" + FExeName)) continue;
        // The NUL put in front lets the first variable match like the others, which follow the NUL
        // of the one before.
        if (('\0' + ReadWhole(directory + "environ")).find('\0' + wantedPrefix) == std::string::npos) continue;
        found = pid;
    } while (found < 0 && FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}
