#pragma once
// The time the core reads, from a monotonic clock; tests set it themselves.
#include <chrono>
#include <functional>

using TClock = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point SteadyNow() { return std::chrono::steady_clock::now(); }
