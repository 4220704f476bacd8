#pragma once
// How crmpeer names, reads and writes mailbox records on the command line.
#include <cstdint>
#include <optional>
#include <string>

// "caller-number", "box-state", "state-query", "info-text", "dial-request", or "kind-N"
// for a kind the monitor does not know.
std::string KindName(std::uint8_t kind);

// A kind given by name or as a number from 0 to 255 (decimal, or hex with 0x).
std::optional<std::uint8_t> ParseKind(const std::string& text);

// Bytes written as hex pairs, blanks between pairs allowed: "03", "05 31 32", "0531".
std::optional<std::string> ParseHex(const std::string& text);

// Bytes as upper-case hex pairs separated by blanks.
std::string ToHex(const std::string& bytes);
