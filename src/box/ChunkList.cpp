#include "box/ChunkList.h"

#include <utility>

namespace {
constexpr char CR = '\r';
constexpr char LF = '\n';
}  // namespace

std::optional<std::string> TChunkList::Add(std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
    if (reportId == kTextReportId) {
        std::string chunk;
        for (std::uint16_t i = 0; i < size; ++i)
            if (data[i] != 0) chunk += static_cast<char>(data[i]);
        if (!chunk.empty()) {
            FPendingBytes += chunk.size();
            FItems.push_back(std::move(chunk));
        }
    }
    if (EndsLine()) return TakeLine();
    if (FPendingBytes > kMaxPendingBytes) {
        FItems.clear();
        FPendingBytes = 0;
        FDropped = true;
    }
    return std::nullopt;
}

bool TChunkList::EndsLine() const {
    const std::size_t n = FItems.size();
    return n >= 2 && FItems[n - 1].front() == LF && FItems[n - 2].front() == CR;
}

std::string TChunkList::TakeLine() {
    FItems.resize(FItems.size() - 2);
    std::string joined;
    for (const std::string& item : FItems) {
        joined += item;
        joined += "\r\n";
    }
    FItems.clear();
    FPendingBytes = 0;

    std::string line;
    line.reserve(joined.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] == CR && i + 1 < joined.size() && joined[i + 1] == LF) {
            ++i;
            continue;
        }
        line += joined[i];
    }
    // Every line of the box begins with "AT" and holds no second one: bytes before the last
    // "AT" are the rest of a line whose end was lost, and belong to no number or reply.
    const std::size_t reply = line.rfind("AT");
    const bool dropped = std::exchange(FDropped, false);
    if (reply != std::string::npos) line.erase(0, reply);
    else if (dropped) line.clear();
    return line;
}
