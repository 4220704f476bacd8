#pragma once
// The wall-clock time of the person's time zone, as the journal and the log show it.
#include <functional>
#include <string>

struct TLocalTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

using TLocalClock = std::function<TLocalTime()>;

// "2026-12-18 09:05:07"
std::string FormatDateTime(const TLocalTime& time);
// "2026-12-18 09:05:07.042"
std::string FormatDateTimeMs(const TLocalTime& time);
