#pragma once
// GetTickCount64 on every Windows, Windows XP included, which lacks it. The static thread
// library (winpthreads) calls it to time its waits, and our programs call it for
// deadlines. TickCount64.cpp holds the import slot that these calls go through: kernel32's
// own call where it exists, the performance counter where it does not. So no program that
// links it imports the call from kernel32, and each one starts on XP.
#include <windows.h>

#include <cstdint>

#if _WIN32_WINNT < 0x0600
// Windows' headers declare the call only for Vista and later; the declaration is theirs.
extern "C" WINBASEAPI ULONGLONG WINAPI GetTickCount64(VOID);
#endif

// Milliseconds from the performance counter: monotonic, 64-bit, never wraps. Windows XP
// and later always have the counter.
std::uint64_t TickCount64FromPerformanceCounter();
