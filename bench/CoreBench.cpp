// The core's hot path: input reports from the box through to the CRM mailbox.
#include <benchmark/benchmark.h>

#include "app/Monitor.h"
#include "box/BoxProtocol.h"
#include "doubles/Doubles.h"

namespace {

// A started monitor with its mailbox in memory. The box's reports are handed to it directly,
// as its port hands them over.
struct StartedMonitor {
    StartedMonitor()
        : Monitor(View, Errors, [this](std::uint32_t size) {
              auto mailbox = std::make_unique<TMemoryMailbox>(size);
              Mailbox = mailbox.get();
              return mailbox;
          }) {
        View.Visible = false;  // hidden, as the monitor runs nearly always
        Monitor.Start();
    }
    TRecordingView View;
    TTableErrors Errors;
    TMemoryMailbox* Mailbox = nullptr;
    TMonitor Monitor;
};

// The box's report for one character: its ID apart, eight data bytes with zero padding.
struct Report {
    explicit Report(char c) : Data{static_cast<std::uint8_t>(c)} {}
    std::uint8_t Data[8];
};

void BoxReportOneCharacter(benchmark::State& state) {
    StartedMonitor m;
    const Report report('7');
    for (auto _ : state) m.Monitor.BoxReport(kTextReportId, report.Data, sizeof report.Data);
}
// Ten repetitions each: the table shows their median beside the mean, which one slow
// repetition on a shared machine would pull up.
BENCHMARK(BoxReportOneCharacter)->Repetitions(10)->DisplayAggregatesOnly(true);

void CallerLineToMailbox(benchmark::State& state) {
    StartedMonitor m;
    std::vector<Report> line;
    for (const char c : std::string("ATCID13800138000\r\n")) line.emplace_back(c);
    for (auto _ : state) {
        for (const Report& report : line) m.Monitor.BoxReport(kTextReportId, report.Data, sizeof report.Data);
        m.Mailbox->Written.clear();
    }
    if (m.Mailbox->ReadText() != "\x01"
                                 "13800138000")
        state.SkipWithError("caller number not in the slot");
}
BENCHMARK(CallerLineToMailbox)->Repetitions(10)->DisplayAggregatesOnly(true);

}  // namespace
