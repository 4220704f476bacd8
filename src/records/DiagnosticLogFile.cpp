/*
 * Puts the clock's time before each text and appends it to a bounded file that has no header. Box
 * reports become hex text and take the same path through Line, but only when verbose is set.
 */
#include "records/DiagnosticLogFile.h"

#include <utility>

TDiagnosticLogFile::TDiagnosticLogFile(ITextFileStore& store, TLocalClock clock, std::uint64_t limit, bool verbose,
                                       TBoundedTextFile::TFailureReport reportFailure)
    : FClock(std::move(clock)), FVerbose(verbose),
      FFile(store, {kFileName, kOlderFileName}, "", limit, std::move(reportFailure)) {}

// A text of several lines stays one line of the log.
void TDiagnosticLogFile::Line(const std::string& text) {
    std::string line = FormatDateTimeMs(FClock()) + "  ";
    // Each CR or LF is replaced by itself, so a CR LF pair leaves two spaces.
    for (const char c : text) line += c == '\r' || c == '\n' ? ' ' : c;
    FFile.AppendLine(line);
}

void TDiagnosticLogFile::BoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
    if (FVerbose) Line(FormatBoxReport(reportId, data, size));
}

std::string FormatBoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "来电盒报告";
    const auto addByte = [&text](std::uint8_t byte) {
        text += ' ';
        // High half first: 0x4D gives 4, then D.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    };
    addByte(reportId);
    text += ':';
    // With size 0 data is not touched, and the text ends at the colon.
    for (std::uint16_t index = 0; index < size; ++index) addByte(data[index]);
    return text;
}
