/*
 * Formats a local time as zero-padded text; the millisecond form extends the plain one, so both
 * share a single layout.
 */
#include "records/LocalTime.h"

#include <cstdio>

std::string FormatDateTime(const TLocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return text;
}

std::string FormatDateTimeMs(const TLocalTime& t) {
    char milliseconds[8];
    std::snprintf(milliseconds, sizeof milliseconds, ".%03d", t.Millisecond);
    return FormatDateTime(t) + milliseconds;
}
