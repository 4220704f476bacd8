#include "common/win32/TickCount64.h"

#include <windows.h>

#include <atomic>

namespace {
using TickCountCall = ULONGLONG(WINAPI*)();

ULONGLONG WINAPI FromPerformanceCounter() { return TickCount64FromPerformanceCounter(); }

// Chosen on the first call, without locks: the thread library may be the caller.
std::atomic<TickCountCall> chosen{nullptr};

ULONGLONG WINAPI ChooseAndCall() {
    TickCountCall call = chosen.load(std::memory_order_relaxed);
    if (call == nullptr) {
        call = reinterpret_cast<TickCountCall>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
        if (call == nullptr) call = &FromPerformanceCounter;
        chosen.store(call, std::memory_order_relaxed);
    }
    return call();
}
}  // namespace

// The import slot that the thread library's calls go through. Defined here, it is linked
// before the library is searched, so kernel32's import of the call is never pulled in.
#ifdef _WIN64
extern "C" TickCountCall tickCountImportSlot asm("__imp_GetTickCount64");
#else
extern "C" TickCountCall tickCountImportSlot asm("__imp__GetTickCount64@0");
#endif
TickCountCall tickCountImportSlot = &ChooseAndCall;

std::uint64_t TickCount64FromPerformanceCounter() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    // Split, so that ticks * 1000 cannot overflow however long the system has run.
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}
