#pragma once
// The diagnostic log for support: every line the log window would show, and what the program
// did around it, each with its date and time to the millisecond. With every detail asked
// for, each report of the box too, in hex.
#include <cstdint>
#include <string>

#include "app/MonitorRecords.h"
#include "records/BoundedTextFile.h"
#include "records/LocalTime.h"

class TDiagnosticLogFile : public IDiagnosticLog {
public:
    static constexpr const char* kFileName = "CallMonitor.log";
    static constexpr const char* kOlderFileName = "CallMonitor.1.log";

    TDiagnosticLogFile(ITextFileStore& store, TLocalClock clock, std::uint64_t limit, bool verbose,
                       TBoundedTextFile::TFailureReport reportFailure);

    void Line(const std::string& text) override;
    void BoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) override;

private:
    TLocalClock FClock;
    bool FVerbose;
    TBoundedTextFile FFile;
};

// "来电盒报告 02: 41 54 44 0D": the report's number and its bytes.
std::string FormatBoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size);
