#pragma once
// Test doubles of the journal and the log, and of the folder where their files lie.
#include <map>
#include <string>
#include <vector>

#include "app/MonitorRecords.h"
#include "records/CallJournalFile.h"
#include "records/TextFileStore.h"

// Files as texts, stored as given (one byte a byte). A refusal set for an operation makes it
// fail with that text.
class TMemoryTextFileStore : public ITextFileStore {
public:
    std::map<std::string, std::string> Files;
    std::string RefuseSize, RefuseAppend, RefuseReplace, RefuseOpen;
    std::vector<std::string> Opened;

    TStoredSize Size(const std::string& name) override {
        if (!RefuseSize.empty()) return {RefuseSize, {}};
        const auto file = Files.find(name);
        if (file == Files.end()) return {};
        return {{}, file->second.size()};
    }
    std::uint64_t StoredSize(const std::string& text) const override { return text.size(); }
    std::string Append(const std::string& name, const std::string& text) override {
        if (!RefuseAppend.empty()) return RefuseAppend;
        Files[name] += text;
        return {};
    }
    std::string Replace(const std::string& from, const std::string& to) override {
        if (!RefuseReplace.empty()) return RefuseReplace;
        Files[to] = Files.at(from);
        Files.erase(from);
        return {};
    }
    std::string Open(const std::string& name) override {
        if (!RefuseOpen.empty()) return RefuseOpen;
        Opened.push_back(name);
        return {};
    }
};

// Each entry as "call NUMBER" or "dial ORIGIN TEXT OUTCOME DETAIL", in the journal's words.
class TRecordingJournal : public ICallJournal {
public:
    std::vector<std::string> Entries;
    std::string ShowFailure;
    int Showings = 0;

    void CallerNumber(const std::string& number) override { Entries.push_back("call " + number); }
    void DialEnded(TDialOrigin origin, const std::string& text, TDialOutcome outcome,
                   const std::string& detail) override {
        Entries.push_back(std::string("dial ") + DialOriginText(origin) + " " + text + " " + DialOutcomeText(outcome) +
                          " " + detail);
    }
    std::string Show() override {
        ++Showings;
        return ShowFailure;
    }
};

class TRecordingLog : public IDiagnosticLog {
public:
    std::vector<std::string> Lines;
    std::vector<std::vector<std::uint8_t>> Reports;  // each with its report number first

    void Line(const std::string& text) override { Lines.push_back(text); }
    void BoxReport(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) override {
        std::vector<std::uint8_t> report{reportId};
        report.insert(report.end(), data, data + size);
        Reports.push_back(report);
    }
};
