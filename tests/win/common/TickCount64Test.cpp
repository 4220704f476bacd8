#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "common/win32/TickCount64.h"

namespace {
using TickCountCall = ULONGLONG(WINAPI*)();

TickCountCall KernelTickCount64() {
    return reinterpret_cast<TickCountCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
}
}  // namespace

// Where kernel32 has the call, the program's GetTickCount64 is kernel32's own clock.
TEST(TickCount64, IsKernelsClockWhereItExists) {
    const TickCountCall kernel = KernelTickCount64();
    ASSERT_NE(kernel, nullptr) << "this Windows has GetTickCount64";
    const ULONGLONG before = kernel();
    const ULONGLONG ours = GetTickCount64();
    const ULONGLONG after = kernel();
    EXPECT_LE(before, ours);
    EXPECT_LE(ours, after);
}

// The clock for Windows XP counts milliseconds and only forwards: it keeps pace with
// kernel32's over a stretch of at least 200 ms.
TEST(TickCount64, PerformanceCounterFallbackCountsMilliseconds) {
    const std::uint64_t fallbackStart = TickCount64FromPerformanceCounter();
    const ULONGLONG start = GetTickCount64();
    std::uint64_t previous = fallbackStart;
    ULONGLONG now = start;
    while (now - start < 200) {
        const std::uint64_t fallback = TickCount64FromPerformanceCounter();
        ASSERT_GE(fallback, previous);
        previous = fallback;
        Sleep(1);
        now = GetTickCount64();
    }
    const std::uint64_t fallbackElapsed = TickCount64FromPerformanceCounter() - fallbackStart;
    const ULONGLONG elapsed = GetTickCount64() - start;
    // Wide bounds: a loaded machine may pause the test between two reads; a wrong unit is
    // off by a factor of a thousand.
    EXPECT_GT(fallbackElapsed, elapsed / 2);
    EXPECT_LT(fallbackElapsed, elapsed * 2);
}
