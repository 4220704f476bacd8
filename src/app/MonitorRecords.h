#pragma once
// Ports to what the monitor keeps for later reading: the journal of calls and dials, and the
// diagnostic log. Texts are code page 936. The Windows program writes both into files
// (records/); tests record what they are told.
#include <cstdint>
#include <string>

#include "app/DialOrigin.h"

enum class TDialOutcome {
    Confirmed,  // the box confirmed the last number
    Refused,    // not sent, or not taken: busy, an invalid number, no box, a write error
    NoAnswer,   // the box did not answer in time, or went before it answered
};

class ICallJournal {
public:
    virtual ~ICallJournal() = default;
    // A caller number the box reported.
    virtual void CallerNumber(const std::string& number) = 0;
    // The end of one dial request: the text dialled (an outside-line number, a comma and the
    // number, as the box was to get them) and the status text that said how it ended.
    virtual void DialEnded(TDialOrigin origin, const std::string& text, TDialOutcome outcome,
                           const std::string& detail) = 0;
    // Opens the journal with the system's program for it; an empty text, or why it could not.
    virtual std::string Show() = 0;
};

class IDiagnosticLog {
public:
    virtual ~IDiagnosticLog() = default;
    virtual void Line(const std::string& text) = 0;
    // A report as the box sent it; kept only when the log is asked for every detail.
    virtual void BoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) = 0;
};

// Either may be missing: nothing is kept then.
struct TMonitorRecords {
    ICallJournal* Journal = nullptr;
    IDiagnosticLog* Log = nullptr;
};
