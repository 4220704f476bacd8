#include "records/BoundedTextFile.h"

#include <utility>

namespace {
constexpr const char* kLineEnd = "\r\n";
}

TBoundedTextFile::TBoundedTextFile(ITextFileStore& store, TNames names, std::string header, std::uint64_t limit,
                                   TFailureReport reportFailure)
    : FStore(store), FNames(std::move(names)), FHeader(std::move(header)), FLimit(limit),
      FReportFailure(std::move(reportFailure)) {}

void TBoundedTextFile::AppendLine(const std::string& line) {
    if (FWaiting.size() >= kMaxWaitingLines) FWaiting.pop_front();
    FWaiting.push_back(line + kLineEnd);
    if (const std::string why = WriteWaiting(); !why.empty()) Failed(why);
}

std::string TBoundedTextFile::Create() {
    std::string why = WriteWaiting();
    if (why.empty()) {
        const TStoredSize size = FStore.Size(FNames.Current);
        if (!size.Error.empty()) why = size.Error;
        else if (!size.Bytes) why = FStore.Append(FNames.Current, FHeader.empty() ? std::string() : FHeader + kLineEnd);
    }
    if (!why.empty()) Failed(why);
    return why;
}

std::string TBoundedTextFile::Open() {
    if (std::string why = Create(); !why.empty()) return why;
    return FStore.Open(FNames.Current);
}

// Once every line is written without a failure, the next failure is told again.
std::string TBoundedTextFile::WriteWaiting() {
    FFailedNow = false;
    while (!FWaiting.empty()) {
        if (std::string why = WriteOne(FWaiting.front()); !why.empty()) return why;
        FWaiting.pop_front();
    }
    if (!FFailedNow) FLastTold.clear();
    return {};
}

// A file that would pass the limit with this line goes to the older name first; one that
// cannot be moved takes the line all the same, since a line kept matters more than the
// limit. A new file takes its header and the line in one write.
std::string TBoundedTextFile::WriteOne(const std::string& text) {
    const TStoredSize size = FStore.Size(FNames.Current);
    if (!size.Error.empty()) return size.Error;
    bool fresh = !size.Bytes || *size.Bytes == 0;
    if (!fresh && *size.Bytes + FStore.StoredSize(text) > FLimit) {
        if (const std::string why = FStore.Replace(FNames.Current, FNames.Older); why.empty()) fresh = true;
        else Failed(why);
    }
    return FStore.Append(FNames.Current, fresh && !FHeader.empty() ? FHeader + kLineEnd + text : text);
}

void TBoundedTextFile::Failed(const std::string& why) {
    FFailedNow = true;
    if (why == FLastTold) return;
    FLastTold = why;
    if (FReportFailure) FReportFailure(why);
}
