/*
 * Turns the argument words into a TCommandLine in one pass, trying each word as a switch first and
 * as a telephone link last.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/DialNumber.h"

namespace {
// The name must be given in lower case, since only the argument is folded. The length test comes
// first and keeps an empty argument from being indexed.
bool IsSwitch(const std::string& argument, std::string_view name) {
    return argument.size() == name.size() + 1 && argument[0] == '/' &&
           std::equal(name.begin(), name.end(), argument.begin() + 1,
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}
}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        std::optional<std::string> number;
        if (IsSwitch(argument, "verbose")) line.Verbose = true;
        else if (IsSwitch(argument, "dial")) number = at + 1 < arguments.size() ? arguments[++at] : std::string();
        else number = LinkNumber(argument);
        // An empty number after a final "/dial" is still a request, so it takes the place too.
        if (number && !line.DialNumber) line.DialNumber = std::move(number);
    }
    return line;
}
