// crmpeer: speaks to a running CallMonitor through its mailbox, as the CRM does.
#include <windows.h>
#include <fcntl.h>
#include <imm.h>
#include <io.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CrmPeer.h"
#include "RecordText.h"
#include "common/win32/Text.h"
#include "common/win32/TickCount64.h"
#include "crm/MailboxRecord.h"

namespace {

constexpr const char* kUsage =
    "Usage: crmpeer [OPTIONS] COMMAND\n"
    "Speaks to a running CallMonitor through its CRM mailbox, exactly as the CRM does.\n"
    "\n"
    "Commands:\n"
    "  watch             print every record the monitor writes, one a line, until stopped\n"
    "  read              print the record that stands in the mailbox now\n"
    "  query             ask for the box state and print the answer (box-state 1 or 0)\n"
    "  dial NUMBER       ask the monitor to dial NUMBER through the box\n"
    "  send KIND TEXT    write a record of any kind: a kind name or a number 0..255\n"
    "  raw HEX           write these bytes as they stand, e.g. \"03\" or \"05 31 32\"\n"
    "\n"
    "Options:\n"
    "  --name NAME       the mailbox's name (default OlmekCRMCall_halvori)\n"
    "  --wait MS         how long query, dial, send and raw wait for records\n"
    "                    (default 2000 for query, 1000 otherwise)\n"
    "  --count N         watch ends after N records\n"
    "  --hex             show each record's bytes, its NUL included, instead of its text\n"
    "  --help            show this text\n"
    "\n"
    "Kinds: caller-number (1), box-state (2), state-query (3), info-text (4), dial-request (5).\n"
    "Each record is printed as: time, kind, text (UTF-8).\n"
    "Exit codes: 0 done, 1 error, 2 bad command line, 3 no mailbox (no monitor running),\n"
    "4 no answer to a query or a dial request.\n";

enum ExitCode { kDone = 0, kError = 1, kBadUsage = 2, kNoMailbox = 3, kNoAnswer = 4 };

struct TOptions {
    std::string Name = kCrmMailboxName;
    // Left unset when the option is absent, because the default depends on the command: 2000 for
    // query, 1000 for those that send.
    std::optional<DWORD> WaitMs;
    std::optional<unsigned long> Count;
    bool Hex = false;
    std::vector<std::string> Words;  // the command and its arguments, code page 936
};

// The flush after every record lets a program reading through a pipe see it at once, which matters
// for watch.
void Print(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// Messages can contain command-line words, which are held in code page 936, so the text is
// converted before it is written. The code is handed back so that callers can report and return in
// one statement.
int Fail(int code, const std::string& gbkMessage) {
    const std::string text = "crmpeer: " + GbkToUtf8(gbkMessage) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return code;
}

std::string TimeNow() {
    SYSTEMTIME time;
    GetLocalTime(&time);
    // The longest text, such as "23:59:59.999", takes 12 characters and the NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    return text;
}

void PrintRecord(const std::string& record, bool hex) {
    std::string line = TimeNow() + " ";
    if (hex) {
        // Records are held without their closing NUL, so it is put back for the dump: a state
        // query shows as "03 00".
        line += ToHex(record + '\0');
    } else if (record.empty()) {
        line += "empty";
    } else {
        // The first byte is the kind and the rest is text: the bytes 05 31 32 print as
        // "dial-request 12". The empty case above must come first, since it has no kind byte to
        // read.
        line += KindName(static_cast<std::uint8_t>(record[0])) + " " + GbkToUtf8(record.substr(1));
    }
    Print(line + "\n");
}

std::optional<unsigned long> ParseNumber(const std::string& text) {
    // std::stoul alone would accept a sign, leading blanks and trailing letters, so everything but
    // digits is refused first.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoul(text);
}

std::optional<TOptions> ParseCommandLine(std::string& error) {
    std::vector<std::string> words = CommandLineAsGbk();
    words.erase(words.begin());

    TOptions options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // This reference stays on the option while i moves on to its value, so the error below
        // names the option and not the bad value.
        const std::string& word = words[i];
        const bool hasValue = i + 1 < words.size();
        // This test comes first so that an argument may look like an option: "send info-text
        // --hex" sends the text "--hex".
        if (!options.Words.empty()) {
            options.Words.push_back(word);  // after the command everything is its arguments
        } else if (word == "--help" || word == "-h") {
            // Returns at once, so whatever follows --help is not checked.
            options.Words = {"--help"};
            return options;
        } else if (word == "--hex") {
            options.Hex = true;
        } else if (word == "--name" && hasValue) {
            options.Name = words[++i];
        } else if ((word == "--wait" || word == "--count") && hasValue) {
            const std::optional<unsigned long> value = ParseNumber(words[++i]);
            if (!value) {
                error = word + " takes a number";
                return std::nullopt;
            }
            if (word == "--wait") options.WaitMs = static_cast<DWORD>(*value);
            else options.Count = *value;
        } else if (word.starts_with("-")) {
            error = "unknown option " + word;
            return std::nullopt;
        } else {
            options.Words.push_back(word);
        }
    }
    if (options.Words.empty()) error = "no command given";
    return options.Words.empty() ? std::nullopt : std::optional<TOptions>(options);
}

// Sends record and prints every record that comes back within the wait. A dial request
// always earns an answer from a monitor that holds a box; silence is its own exit code.
int SendAndShow(TCrmPeer& peer, const std::string& record, const TOptions& options, bool answerExpected) {
    peer.Send(record);
    const DWORD wait = options.WaitMs.value_or(1000);
    const ULONGLONG deadline = GetTickCount64() + wait;
    unsigned long answers = 0;
    // Listens for the whole wait instead of stopping at the first answer, as one request may bring
    // several records. Each round gets only the time left: after an answer at 300 ms of 1000, the
    // next wait is at most 700 ms.
    for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
        if (std::optional<std::string> answer = peer.WaitForRecord(static_cast<DWORD>(deadline - now))) {
            PrintRecord(*answer, options.Hex);
            ++answers;
        }
    }
    if (answers > 0) return kDone;
    const std::string silence = "no record came back within " + std::to_string(wait) + " ms";
    if (answerExpected) return Fail(kNoAnswer, silence + " (is a box attached to the monitor?)");
    // Silence is no failure for send and raw: Fail serves here to put the note on stderr, and the
    // exit code stays 0.
    Fail(kDone, "sent; " + silence);
    return kDone;
}

// Checks the command and its arguments before opening the mailbox, so a bad command line gives
// exit code 2 even when no monitor runs.
int Run(const TOptions& options) {
    const std::vector<std::string>& words = options.Words;
    const std::string& command = words[0];
    const std::size_t arguments = words.size() - 1;
    const auto needs = [&](std::size_t wanted) { return arguments == wanted; };

    // Set by the commands that write a record of the caller's making (dial, send, raw) and left
    // empty by watch, read and query; that decides the path taken once the mailbox is open.
    std::optional<std::string> record;
    if (command == "watch" || command == "read" || command == "query") {
        if (!needs(0)) return Fail(kBadUsage, command + " takes no arguments");
    } else if (command == "dial") {
        if (!needs(1)) return Fail(kBadUsage, "dial takes one NUMBER");
        record = MakeRecord(mkDialRequest, words[1]);
    } else if (command == "send") {
        if (!needs(2) && !needs(1)) return Fail(kBadUsage, "send takes KIND and TEXT");
        const std::optional<std::uint8_t> kind = ParseKind(words[1]);
        if (!kind) return Fail(kBadUsage, "unknown kind " + words[1]);
        // The kind may be one without a name. "send 4 hi" gives the bytes 04 68 69, and without
        // TEXT the record is the kind byte alone.
        record = std::string(1, static_cast<char>(*kind)) + (needs(2) ? words[2] : "");
    } else if (command == "raw") {
        if (!needs(1)) return Fail(kBadUsage, "raw takes one HEX argument");
        record = ParseHex(words[1]);
        if (!record) return Fail(kBadUsage, "raw takes hex byte pairs, such as \"05 31 32\"");
    } else {
        return Fail(kBadUsage, "unknown command " + command + " (see crmpeer --help)");
    }

    // Throws EMailboxMissing when there is no such mailbox, which main turns into exit code 3.
    TCrmPeer peer(options.Name);
    if (record) return SendAndShow(peer, *record, options, command == "dial");
    if (command == "read") {
        PrintRecord(peer.Read(), options.Hex);
        return kDone;
    }
    if (command == "query") {
        const DWORD wait = options.WaitMs.value_or(2000);
        const ULONGLONG deadline = GetTickCount64() + wait;
        std::optional<std::string> answer = peer.Request(MakeRecord(mkStateQuery, ""), wait);
        // Other records, such as a caller number, can arrive before the answer; they are passed
        // over without being printed. The empty check guards the access to the first byte.
        while (answer && (answer->empty() || (*answer)[0] != mkBoxState)) {
            const ULONGLONG now = GetTickCount64();
            // The comparison must precede the subtraction: past the deadline the unsigned
            // difference would wrap to a huge wait. All rounds share one deadline, so unrelated
            // records do not prolong the query.
            answer = now < deadline ? peer.WaitForRecord(static_cast<DWORD>(deadline - now)) : std::nullopt;
        }
        if (!answer) return Fail(kNoAnswer, "the monitor did not answer the state query");
        PrintRecord(*answer, options.Hex);
        return kDone;
    }
    // Without --count this runs until the process is stopped; a count of 0 ends it before any
    // wait.
    for (unsigned long seen = 0; !options.Count || seen < *options.Count;) {
        // The result can be dereferenced unchecked because WaitForRecord gives nullopt only for a
        // finite timeout.
        const std::string heard = *peer.WaitForRecord(INFINITE);
        // Another CRM's request that the monitor took out of the slot before this notice was
        // read leaves the slot empty: there is nothing to hear.
        if (heard.empty()) continue;
        PrintRecord(heard, options.Hex);
        ++seen;
    }
    return kDone;
}

}  // namespace

int main() {
    // Lines end in LF alone and the bytes go out as they are: UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Nothing is typed into this program: without an IME window, every broadcast on the
    // desktop has one window fewer to visit.
    ImmDisableIME(static_cast<DWORD>(-1));
    std::string error;
    const std::optional<TOptions> options = ParseCommandLine(error);
    if (!options) return Fail(kBadUsage, error + " (see crmpeer --help)");
    // Handled before Run, so the help text needs no mailbox.
    if (options->Words[0] == "--help") {
        Print(kUsage);
        return kDone;
    }
    // EMailboxMissing derives from std::exception, so its handler has to stand first; the general
    // one would report it with exit code 1.
    try {
        return Run(*options);
    } catch (const EMailboxMissing& missing) {
        return Fail(kNoMailbox, missing.what());
    } catch (const std::exception& failure) {
        return Fail(kError, failure.what());
    }
}
