/*
 * Builds single CSV fields: CsvNumber writes a string formula where the text allows it and
 * otherwise falls back to CsvText.
 */
#include "records/CsvFields.h"

namespace {
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

bool NeedsQuotes(const std::string& text) { return text.find_first_of(",\"\r\n") != std::string::npos; }

bool FitsInLiteral(const std::string& text) {
    if (text.empty() || text.size() > kLiteralNumberLimit) return false;
    // Bytes from 0x80 up fail one of the two range tests, whether char is signed or not.
    for (const char c : text)
        if (c < ' ' || c > '~' || c == '"') return false;
    return true;
}
}  // namespace

std::string CsvText(const std::string& text) {
    const bool formulaLike = !text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos;
    const std::string field = formulaLike ? "'" + text : text;
    return NeedsQuotes(field) ? Quoted(field) : field;
}

std::string CsvNumber(const std::string& number) {
    if (!FitsInLiteral(number)) return CsvText(number);
    // 10086 becomes ="10086", and after quoting "=""10086""".
    return Quoted("=\"" + number + "\"");
}
