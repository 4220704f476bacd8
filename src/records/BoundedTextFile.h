#pragma once
// A text file of lines that never grows past a limit: a line that would take it past the
// limit first moves the file to its older name (replacing the one before), and a new file
// starts with the header line. Every line is written on its own, at once.
//
// A file that refuses a line (its folder refused, the disk full, another program holding
// it) costs no line while the program runs: the lines wait, in order, and go with the next
// line that the file takes. Why the file refused is told once, until it takes every line again.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "records/TextFileStore.h"

class TBoundedTextFile {
public:
    static constexpr std::uint64_t kDefaultLimit = 2u * 1024u * 1024u;
    // Lines that wait for a file that refuses them; beyond it the oldest go.
    static constexpr std::size_t kMaxWaitingLines = 1000;

    using TFailureReport = std::function<void(const std::string& why)>;

    struct TNames {
        std::string Current;  // "calls.csv"
        std::string Older;    // "calls.1.csv"
    };

    // header: the first line of every new file; none when empty.
    TBoundedTextFile(ITextFileStore& store, TNames names, std::string header, std::uint64_t limit,
                     TFailureReport reportFailure);

    // line has no line end of its own; CR LF is added.
    void AppendLine(const std::string& line);
    // Makes the file with its header when it does not exist, and writes lines that wait.
    // The empty text, or why it could not.
    std::string Create();
    // Opens the file with the system's program, made first when missing.
    std::string Open();

    const TNames& Names() const { return FNames; }
    std::size_t WaitingLines() const { return FWaiting.size(); }

private:
    std::string WriteWaiting();
    std::string WriteOne(const std::string& text);
    void Failed(const std::string& why);

    ITextFileStore& FStore;
    TNames FNames;
    std::string FHeader;
    std::uint64_t FLimit;
    TFailureReport FReportFailure;
    std::deque<std::string> FWaiting;  // each with its CR LF
    std::string FLastTold;             // the failure told last, until a write succeeds
    bool FFailedNow = false;           // something failed while the waiting lines were written
};
