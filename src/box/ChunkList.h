#pragma once
// Gathers the box's input reports into lines.
//
// Every report with ID 4 that holds a non-zero byte becomes one chunk of its non-zero
// bytes. A line ends when a chunk beginning with LF follows a chunk beginning with CR;
// those two chunks are dropped whole and the chunks before them, each followed by CR LF,
// are joined and stripped of every CR LF pair in one left-to-right pass. Any other line
// end (CR and LF in one report, an LF alone) is not recognised, so its chunks stay and
// become part of the next line. The line is then read from its last "AT", where every line
// of the box begins: what came before is a line whose end was lost, and is dropped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "box/BoxProtocol.h"

class TChunkList {
public:
    // A box line is a few dozen bytes. Pending text beyond this is a line that will never
    // end properly: it is dropped so that a babbling device cannot exhaust memory. What the
    // babble says after the drop still waits for a line end, and the box's next proper line
    // may be what ends it: that line is read from its last "AT" like any other, and one
    // without an "AT" is all babble, so it ends as an empty line.
    static constexpr std::size_t kMaxPendingBytes = 4096;

    // Takes one input report; returns the box line when this report completed one.
    std::optional<std::string> Add(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size);

    // Drops the unfinished line.
    void Clear() {
        FItems.clear();
        FPendingBytes = 0;
        FDropped = false;
    }

    std::size_t Count() const { return FItems.size(); }
    const std::vector<std::string>& Items() const { return FItems; }

private:
    bool EndsLine() const;
    std::string TakeLine();

    std::vector<std::string> FItems;
    std::size_t FPendingBytes = 0;
    bool FDropped = false;  // the pending line's start was dropped at the bound
};
