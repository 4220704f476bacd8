#pragma once
// A start of the program that is asked to dial (a clicked tel: or callto: link, /dial) while
// the monitor runs in this log-on hands the number to the monitor's main window with
// WM_COPYDATA and ends; the monitor dials it. Never through the CRM's mailbox: that slot is
// the CRM's.
#include <windows.h>

#include <optional>
#include <string>

// The dwData of a hand-over ("DIAL"); a WM_COPYDATA with any other is not one.
inline constexpr ULONG_PTR kDialHandOverTag = 0x4C414944;
// The main window's answer. 0 is what any window answers that does not take hand-overs.
inline constexpr LRESULT kDialTaken = 1;    // dialled, or waiting for a box
inline constexpr LRESULT kDialRefused = 2;  // no valid number

// The exit code of a start that handed a number over: 0 the monitor took it, 1 it refused
// the number as invalid, 2 no monitor took it (none answered in time, or one that does not
// take hand-overs).
int HandOverExitCode(LRESULT answer);

// Hands number (as written, in code page 936) to the monitor's main window and lets the
// monitor come to the foreground with its log window. The window's answer, or 0 when it gave
// none in time.
LRESULT HandOverDial(HWND monitor, const std::string& number);

// The number a hand-over carries, nullopt when data is no hand-over. The payload comes from
// another program: it is copied only as far as a number can reach, and checked by the monitor.
std::optional<std::string> ReceivedDial(const COPYDATASTRUCT& data);
