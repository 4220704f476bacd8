/*
 * Converts mailbox record kinds and bytes to and from the text used on the command line;
 * unreadable input gives nullopt instead of an exception.
 */
#include "RecordText.h"

#include <array>
#include <cstdlib>

#include "crm/MailboxRecord.h"

namespace {
// Indexed by the kind's value, so the order must match the mk constants; kind 0 has no name.
constexpr std::array<const char*, 6> kKindNames = {nullptr,       "caller-number", "box-state",
                                                   "state-query", "info-text",     "dial-request"};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string KindName(std::uint8_t kind) {
    if (kind >= mkCallerNumber && kind <= mkDialRequest) return kKindNames[kind];
    return "kind-" + std::to_string(kind);
}

std::optional<std::uint8_t> ParseKind(const std::string& text) {
    for (std::uint8_t kind = mkCallerNumber; kind <= mkDialRequest; ++kind)
        if (text == kKindNames[kind]) return kind;
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    // Text left after the number, as in "5x", is refused.
    if (*end != '\0' || value < 0 || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<std::string> ParseHex(const std::string& text) {
    std::string bytes;
    // Holds the first digit of a pair, or -1 between pairs. "31" stores 3, then adds 3 * 16 + 1 =
    // 49.
    int high = -1;
    for (const char c : text) {
        // A blank inside a pair is not skipped, so "0 5" is refused while "05 31" is read.
        if (c == ' ' && high < 0) continue;
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return bytes;
}

std::string ToHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        // Without the unsigned cast a byte above 0x7F could be negative and index outside kDigits.
        const auto byte = static_cast<unsigned char>(c);
        if (!hex.empty()) hex += ' ';
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}
