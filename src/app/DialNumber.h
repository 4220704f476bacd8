#pragma once
// Numbers that come from outside the CRM: a tel: or callto: link clicked in a browser or a
// mail, or the number after /dial on the command line. They are written for people
// ("+86 (10) 6552-9988", "tel:+86%20138%200013%208000") and are made here into what the box
// dials. The CRM's own requests are dialled as written; they never come through here.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The longest text taken as a number, escapes and separators included: more is no number.
inline constexpr std::size_t kMaxDialNumberText = 1024;

// The number part of a link: the text after "tel:" or "callto:" (either case), also after
// "tel://" or "callto://", whose one trailing "/" some programs add. nullopt when text is no
// such link.
std::optional<std::string> LinkNumber(std::string_view text);

// What the box dials for a number written by a person, as RFC 3966 reads it: percent escapes
// decoded, parameters after ";" dropped, the visual separators " -.()" removed; "+86" and
// a mobile number (11 digits, the first 1) gives that number, "+86" and another number "0"
// and that number, any other leading "+" "00". nullopt (the number is invalid) when what is
// left is empty or holds anything but digits, "*", "#" and ",".
std::optional<std::string> CleanDialNumber(std::string_view text);
