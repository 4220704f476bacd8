/*
 * Turns caller numbers and ended dials into CSV lines and hands them to a bounded file, which adds
 * the header and moves a full file aside. Both events go through Add, the one place that fixes the
 * column order, which has to match kHeader.
 */
#include "records/CallJournalFile.h"

#include <utility>

#include "records/CsvFields.h"

TCallJournalFile::TCallJournalFile(ITextFileStore& store, TLocalClock clock, std::uint64_t limit,
                                   TBoundedTextFile::TFailureReport reportFailure)
    : FClock(std::move(clock)), FFile(store, {kFileName, kOlderFileName}, kHeader, limit, std::move(reportFailure)) {}

const char* DialOriginText(TDialOrigin origin) {
    switch (origin) {
        case TDialOrigin::Crm: return "CRM";
        case TDialOrigin::Menu: return "菜单";
        case TDialOrigin::Link: return "链接";
    }
    // Reached only by a value that no case names; the column then stays empty.
    return "";
}

const char* DialOutcomeText(TDialOutcome outcome) {
    switch (outcome) {
        case TDialOutcome::Confirmed: return "已拨通";
        case TDialOutcome::Refused: return "已拒绝";
        case TDialOutcome::NoAnswer: return "来电盒没有应答";
    }
    return "";
}

// The empty outcome and detail still get their commas, so the line keeps six columns.
void TCallJournalFile::CallerNumber(const std::string& number) { Add("来电", "来电盒", number, "", ""); }

void TCallJournalFile::DialEnded(TDialOrigin origin, const std::string& text, TDialOutcome outcome,
                                 const std::string& detail) {
    Add("拨号", DialOriginText(origin), text, DialOutcomeText(outcome), detail);
}

std::string TCallJournalFile::Show() { return FFile.Open(); }

void TCallJournalFile::Add(const char* kind, const char* origin, const std::string& number, const char* outcome,
                           const std::string& detail) {
    // Only number and detail are escaped. The other words go in as they are, so a new one must
    // hold no comma, quote or line end.
    FFile.AppendLine(FormatDateTime(FClock()) + ',' + kind + ',' + origin + ',' + CsvNumber(number) + ',' + outcome +
                     ',' + CsvText(detail));
}
