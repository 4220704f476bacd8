#pragma once
// Code of the box operation that awaits the box's reply. Anything but opNone means busy.
#include <cstdint>

using TPendingOp = std::int32_t;

inline constexpr TPendingOp opNone = 0;
inline constexpr TPendingOp opDial = 1;         // final dial step sent, awaits "ATDOK"
inline constexpr TPendingOp opDialOutside = 2;  // dial step with more to follow, awaits "ATDOK"
inline constexpr TPendingOp opHangUp = 8;       // "ATH\r\n" sent, awaits "ATHOK"
inline constexpr TPendingOp opSignalLevel = 9;  // "ATS\r\n" or "ATE\r\n" sent
