#include "app/DialNumber.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {
constexpr std::string_view kChinaPrefix = "+86";
constexpr std::size_t kMobileLength = 11;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char wanted, char given) {
               return std::tolower(static_cast<unsigned char>(given)) == wanted;
           });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Browsers pass a link's blanks and plus signs as "%20" and "%2B". A "%" without two hex
// digits after it is no escape, and no part of a number either.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        const int high = at + 2 < text.size() ? HexValue(text[at + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[at + 2]) : -1;
        if (low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return decoded;
}

bool IsVisualSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')'; }

bool IsDialCharacter(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == ','; }

bool IsMobileNumber(std::string_view number) {
    return number.size() == kMobileLength && number.front() == '1' &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number in its international form, as the box reaches it from a line in China.
// Empty when no number follows the country.
std::string FromInternational(std::string_view number) {
    if (number.size() == 1) return {};
    if (!number.starts_with(kChinaPrefix)) return std::string("00").append(number.substr(1));
    const std::string_view national = number.substr(kChinaPrefix.size());
    // A national number written with its trunk prefix ("+86 010 ...") keeps that one "0".
    if (national.empty() || IsMobileNumber(national) || national.starts_with('0')) return std::string(national);
    return std::string("0").append(national);
}
}  // namespace

std::optional<std::string> LinkNumber(std::string_view text) {
    for (const std::string_view scheme : std::array<std::string_view, 2>{"tel:", "callto:"}) {
        if (!StartsWithNoCase(text, scheme)) continue;
        std::string_view number = text.substr(scheme.size());
        if (number.starts_with("//")) {
            number.remove_prefix(2);
            if (number.ends_with('/')) number.remove_suffix(1);
        }
        return std::string(number);
    }
    return std::nullopt;
}

std::optional<std::string> CleanDialNumber(std::string_view text) {
    if (text.size() > kMaxDialNumberText) return std::nullopt;
    std::optional<std::string> decoded = PercentDecoded(text);
    if (!decoded) return std::nullopt;
    decoded->erase(std::min(decoded->find(';'), decoded->size()));
    // "+44 (0)20 ...": the trunk prefix in brackets is dialled only from within that country.
    if (decoded->starts_with('+'))
        if (const std::size_t trunk = decoded->find("(0)"); trunk != std::string::npos) decoded->erase(trunk, 3);
    std::erase_if(*decoded, IsVisualSeparator);
    std::string number = decoded->starts_with('+') ? FromInternational(*decoded) : *decoded;
    if (number.empty() || !std::all_of(number.begin(), number.end(), IsDialCharacter)) return std::nullopt;
    return number;
}
