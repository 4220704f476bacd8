#pragma once
// The journal of calls and dials as a CSV file, one line for each caller number the box
// reported and for each dial request once it has ended:
//   时间,类型,来源,号码,结果,说明
//   2026-12-18 09:05:07,来电,来电盒,"=""013800138000""",,
//   2026-12-18 09:06:10,拨号,CRM,"=""0,02864208800""",已拨通,拨号成功，...
// (CsvFields.h says why a number is written as a formula.)
#include <string>

#include "app/MonitorRecords.h"
#include "records/BoundedTextFile.h"
#include "records/LocalTime.h"

class TCallJournalFile : public ICallJournal {
public:
    static constexpr const char* kFileName = "calls.csv";
    static constexpr const char* kOlderFileName = "calls.1.csv";
    static constexpr const char* kHeader = "时间,类型,来源,号码,结果,说明";

    TCallJournalFile(ITextFileStore& store, TLocalClock clock, std::uint64_t limit,
                     TBoundedTextFile::TFailureReport reportFailure);

    void CallerNumber(const std::string& number) override;
    void DialEnded(TDialOrigin origin, const std::string& text, TDialOutcome outcome,
                   const std::string& detail) override;
    std::string Show() override;

private:
    void Add(const char* kind, const char* origin, const std::string& number, const char* outcome,
             const std::string& detail);

    TLocalClock FClock;
    TBoundedTextFile FFile;
};

// The words a person reads in the journal.
const char* DialOriginText(TDialOrigin origin);
const char* DialOutcomeText(TDialOutcome outcome);
