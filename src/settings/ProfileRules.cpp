/*
 * Pure text rules for settings paths and profile values, with no system calls and no state.
 * SettingsDirectory cuts a program path down to its folder, and SettingsFilePath joins a folder
 * and a file name again, both keeping a drive root's backslash. VirtualStoreFilePath moves a drive
 * path under another folder, and ParseProfileInteger reads a number or gives nothing.
 */
#include "settings/ProfileRules.h"

#include <limits>

bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

std::string SettingsDirectory(std::string_view path, TLeadByteTest isLeadByte) {
    std::size_t last = std::string_view::npos;  // the last separator, '\' or the drive's ':'
    bool keepLast = false;                      // it follows a separator: "C:\" or "\\"
    char previous = 0;                          // the character before, 0 for a two-byte one
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        // Skipping the second byte keeps a 0x5C there from counting as a separator. A lead byte at
        // the very end has no partner and is handled as a single character.
        if (isLeadByte(static_cast<unsigned char>(c)) && i + 1 < path.size()) {
            ++i;
            previous = 0;
            continue;
        }
        if (c == '\\' || c == ':') {
            last = i;
            // "C:\a\b.exe" ends with last at 4 and gives "C:\a"; in "C:\b.exe" the backslash
            // follows the colon, so it is kept and the result is "C:\".
            keepLast = c == ':' || previous == '\\' || previous == ':';
        }
        previous = c;
    }
    if (last == std::string_view::npos) return {};
    return std::string(path.substr(0, keepLast ? last + 1 : last));
}

std::string SettingsFilePath(std::string_view directory, std::string_view fileName) {
    std::string path(directory);
    if (!path.ends_with(":\\")) path += '\\';
    return path += fileName;
}

std::string VirtualStoreFilePath(std::string_view virtualStore, std::string_view path) {
    const bool onDrive = path.size() > 2 && path[1] == ':' && path[2] == '\\' &&
                         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (virtualStore.empty() || !onDrive) return {};
    // Dropping the two characters of the drive leaves the leading backslash, which serves as the
    // joint.
    return std::string(virtualStore) += path.substr(2);
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;

    unsigned base = 10;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(i).starts_with(prefix)) {
            base = 16;
            i += prefix.size();
            break;
        }
    }
    // A sign or a prefix with no digits after it, such as "-" or "$", is not a number.
    if (i == text.size()) return std::nullopt;

    // Decimal may reach 2^31 (for -2147483648); hexadecimal fills all 32 bits.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps magnitude below 2^36, so the 64-bit sum cannot overflow
        // however long the text is.
        if (magnitude > limit) return std::nullopt;
    }
    auto bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation wraps without undefined behaviour: for "-2147483648" the bits 0x80000000
    // stay as they are and convert to the lowest 32-bit value.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}
