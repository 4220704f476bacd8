#pragma once
// The machine's load average beside a benchmark's figures: a ratio taken on a busy machine
// says little, and the reader must be able to tell. Under Wine the host's /proc shows through
// drive Z:; on Windows there is none, and the figure says so.
#include <cstdio>
#include <string>

inline std::string LoadAverage() {
    std::FILE* file = std::fopen("Z:\\proc\\loadavg", "r");
    if (file == nullptr) return "load average unknown";
    double one = 0, five = 0, fifteen = 0;
    const bool read = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3;
    std::fclose(file);
    if (!read) return "load average unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", one, five, fifteen);
    return text;
}
