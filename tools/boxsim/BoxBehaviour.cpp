/*
 * Gathers command characters from feature reports into lines, chooses the box's reply and splits
 * reply lines into input reports. An unfinished command is kept between calls of
 * TakeFeatureReport; a finished one is logged before Answers decides whether the box replies and
 * Answer decides with what. The framing functions keep no state and take the faults from their
 * caller.
 */
#include "BoxBehaviour.h"

#include <cstdio>

std::optional<BoxType> ParseBoxType(const std::string& word) {
    if (word == "II" || word == "III") return BoxType::Modern;
    if (word == "I") return BoxType::Classic;
    if (word == "silent") return BoxType::Silent;
    return std::nullopt;
}

std::optional<std::string> BoxBehaviour::TakeFeatureReport(const std::uint8_t* report, std::size_t length) {
    // Logged before the check, so reports with another ID or no character are on record too.
    features_.emplace_back(report, report + length);
    if (length < 2 || report[0] != CommandReportId) return std::nullopt;
    pending_ += static_cast<char>(report[1]);
    const std::size_t n = pending_.size();
    // Only CR directly followed by LF ends a command: "ATE" takes five reports, and the fifth
    // returns "ATEOK".
    if (n < 2 || pending_[n - 2] != '\r' || pending_[n - 1] != '\n') return std::nullopt;

    std::string command = pending_.substr(0, n - 2);
    // Cleared even when no answer follows, or the next command would be joined to this one.
    pending_.clear();
    commands_.push_back(command);
    if (!Answers(command)) return std::nullopt;
    return Answer(command);
}

void BoxBehaviour::SetUnanswered(const std::string& prefix, bool on) {
    // Removing first keeps a prefix from being listed twice. Only the identical prefix is lifted:
    // turning off "ATD1" leaves "ATD" in force.
    std::erase(unanswered_, prefix);
    if (on) unanswered_.push_back(prefix);
}

bool BoxBehaviour::Answers(const std::string& command) const {
    if (type_ == BoxType::Silent) return false;
    for (const std::string& prefix : unanswered_)
        if (command.starts_with(prefix)) return false;
    return true;
}

std::string BoxBehaviour::Answer(const std::string& command) const {
    if (type_ == BoxType::Modern) {
        for (const char* known : {"ATD", "ATH", "ATS", "ATE"}) {
            // Only the start counts, so "ATD123" is answered with "ATDOK".
            if (command.rfind(known, 0) == 0) return std::string(known) + "OK";
        }
    }
    return "ATWRON";
}

void BoxBehaviour::ClearLog() {
    // A command still being collected in pending_ survives, as do the unanswered prefixes.
    commands_.clear();
    features_.clear();
}

std::vector<Report> FrameLine(const std::string& line, std::size_t reportLength, const BoxFaults& faults) {
    const auto textReport = [reportLength](std::initializer_list<char> characters) {
        Report report(reportLength, 0);
        // The ID takes the first byte, so reportLength must be at least 1.
        report[0] = BoxBehaviour::TextReportId;
        std::size_t at = 1;
        for (char c : characters) {
            // Characters that do not fit are dropped: with reportLength 2, CR and LF together
            // leave only CR.
            if (at < reportLength) report[at++] = static_cast<std::uint8_t>(c);
        }
        return report;
    };
    std::vector<Report> reports;
    for (char c : faults.garble ? Garbled(line) : line) reports.push_back(textReport({c}));
    if (faults.noLineEnd) {
        // The line goes on with whatever the box says next.
    } else if (faults.crlfTogether) {
        reports.push_back(textReport({'\r', '\n'}));
    } else {
        reports.push_back(textReport({'\r'}));
        reports.push_back(textReport({'\n'}));
    }
    return reports;
}

std::string Garbled(std::string line) {
    for (char& c : line) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return line;
}

std::string Escaped(const std::string& bytes) {
    std::string text;
    // Unsigned, so that byte 0xE9 is written as \xE9 and not taken for a negative number.
    for (unsigned char c : bytes) {
        if (c == '\r') text += "\\r";
        else if (c == '\n') text += "\\n";
        else if (c == '\\') text += "\\\\";
        else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else text += static_cast<char>(c);
    }
    return text;
}
