// How input reports become box lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box/ChunkList.h"
#include "doubles/CaseName.h"

namespace {

// One input report as the box would send it. The rows show that id 4 carries line text, while the
// text under id 3 is ignored.
struct Report {
    std::uint8_t Id;
    std::string Bytes;  // may hold NULs: zero padding
};

// One report per character, each padded with zeros to the box's 8 data bytes.
std::vector<Report> PerCharacter(const std::string& text) {
    std::vector<Report> reports;
    // One character and seven zeros make the 8 data bytes. The zeros are skipped when the report
    // is added, so each report counts as a one-byte chunk.
    for (const char c : text) reports.push_back({4, std::string(1, c) + std::string(7, '\0')});
    return reports;
}

// Lets a row join per-character text with hand-made reports. The left side is taken by value, so
// it can be extended and returned without changing the caller's list.
std::vector<Report> operator+(std::vector<Report> a, const std::vector<Report>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Report> Repeated(const std::vector<Report>& reports, int times) {
    std::vector<Report> all;
    for (int i = 0; i < times; ++i) all = all + reports;
    return all;
}

struct LineCase {
    const char* Name;
    friend void PrintTo(const LineCase& row, std::ostream* os) { *os << row.Name; }
    std::vector<Report> Reports;
    std::vector<std::string> Lines;  // lines completed, in order
    // Chunks still waiting for a line end after the last report: "ATRI" sent by character leaves
    // 4, a completed line leaves 0.
    std::size_t ChunksLeft;
};

class BoxLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(BoxLine, GathersReportsIntoLines) {
    const LineCase& c = GetParam();
    // A fresh list for each row, since unfinished chunks carry over from one Add to the next.
    TChunkList chunks;
    std::vector<std::string> lines;
    for (const Report& r : c.Reports) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(r.Bytes.data());
        // Add gives back a line only on the report that completes one. The length comes from the
        // string's size, not from a terminator, so zeros inside the bytes are passed on; it must
        // fit in 16 bits.
        if (auto line = chunks.Add(r.Id, data, static_cast<std::uint16_t>(r.Bytes.size()))) lines.push_back(*line);
    }
    EXPECT_EQ(lines, c.Lines);
    EXPECT_EQ(chunks.Count(), c.ChunksLeft);
}

using namespace std::string_literals;

// With zeros skipped, a line ends when a report holding just CR is followed by one that starts
// with LF; CR and LF inside one report do not count. The finished text is then cut to begin at its
// last "AT", if it has one: "AB\r\n" left over before "ATHOK" yields "ATHOK", while "12" stays
// whole. The 60 repeated calls are 18 bytes each, 1080 in all, which stays within the bound, so it
// is this cut that removes them. The s suffix keeps zeros that a plain literal would end at.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxLine,
    ::testing::Values(LineCase{"CharacterPerReportWithPadding", PerCharacter("ATHOK\r\n"), {"ATHOK"}, 0},
                      LineCase{"WholeChunkInOneReport", {{4, "ATCID0123"}, {4, "\r"}, {4, "\n"}}, {"ATCID0123"}, 0},
                      LineCase{"PaddingAnywhereIsSkipped", {{4, "\0A\0T\0"s}, {4, "\r\0"s}, {4, "\0\n"s}}, {"AT"}, 0},
                      LineCase{"OtherReportIdCarriesNothing", {{3, "ATHOK"}, {4, "\r"}, {4, "\n"}}, {""}, 0},
                      LineCase{"ZeroBytesOnlyAddNothing", {{4, "\0\0\0"s}}, {}, 0},
                      LineCase{"EmptyLine", {{4, "\r"}, {4, "\n"}}, {""}, 0},
                      LineCase{"LfChunkWithExtraLettersEndsLineAndDropsThem",
                               PerCharacter("ATHOK\r") + std::vector<Report>{{4, "\nXY"}},
                               {"ATHOK"},
                               0},
                      // A line end the box sent in a way that is not recognised: the next line begins at its
                      // "AT", and the lost line's bytes are dropped with its end.
                      LineCase{"CrLfInOneReportIsNoLineEndAndTheNextLineDropsItsLine",
                               PerCharacter("AB") + std::vector<Report>{{4, "\r\n"}} + PerCharacter("ATHOK\r\n"),
                               {"ATHOK"},
                               0},
                      LineCase{"BytesAfterALineEndInItsReportAreDroppedByTheNextLine",
                               std::vector<Report>{{4, "ATCID123\r\nXYZ!~\0"s}} + PerCharacter("ATCID13512345678\r\n"),
                               {"ATCID13512345678"},
                               0},
                      LineCase{"LinesEndedInOneReportEachAreDroppedByTheNextLine",
                               Repeated(PerCharacter("ATCID13800138000") + std::vector<Report>{{4, "\r\n"}}, 60) +
                                   PerCharacter("ATCID13512345678\r\n"),
                               {"ATCID13512345678"},
                               0},
                      LineCase{"GlitchBeforeALineIsDropped",
                               PerCharacter("\x7f~\x01"
                                            "ATRING\r\n"),
                               {"ATRING"},
                               0},
                      LineCase{"LineWithoutAtStaysAsItIs", PerCharacter("12\r\n"), {"12"}, 0},
                      LineCase{"LfWithoutCrIsNoLineEnd", {{4, "AT"}, {4, "\n"}, {4, "\r"}, {4, "\n"}}, {"AT\n"}, 0},
                      LineCase{"CrEndingOneChunkAndLfStartingNextStayInLine",
                               {{4, "A\r"}, {4, "\nB"}, {4, "\r"}, {4, "\n"}},
                               {"A\r\nB"},
                               0},
                      LineCase{"UnfinishedLineWaits", PerCharacter("ATRI"), {}, 4},
                      LineCase{"TwoLinesInARow", PerCharacter("ATRING\r\nATN01\r\n"), {"ATRING", "ATN01"}, 0},
                      // Babble past the bound: the line that ends it is read from its last "AT".
                      LineCase{"CallBehindBabblePastTheBoundArrives",
                               PerCharacter(std::string(10000, 'X') + "ATCID555\r\n"),
                               {"ATCID555"},
                               0},
                      LineCase{"BabblePastTheBoundEndingAloneIsAnEmptyLine",
                               PerCharacter(std::string(5000, 'X') + "\r\nXATHOK\r\n"),
                               {"", "ATHOK"},
                               0},
                      LineCase{"BabbleWithinTheBoundIsDroppedByTheLineBehindIt",
                               PerCharacter(std::string(4000, 'X') + "ATCID555\r\n"),
                               {"ATCID555"},
                               0}),
    CaseName());

// Covers the exact edge of the bound. Every report here is one byte, so the chunk count equals the
// pending bytes and can be compared with kMaxPendingBytes directly.
TEST(BoxLineBound, DropsAnUnfinishedLineThatNeverEnds) {
    TChunkList chunks;
    const std::uint8_t a[1] = {'A'};
    for (std::size_t i = 0; i < TChunkList::kMaxPendingBytes; ++i) chunks.Add(4, a, 1);
    EXPECT_EQ(chunks.Count(), TChunkList::kMaxPendingBytes);
    // Exactly kMaxPendingBytes is still kept; one byte more empties the whole list rather than
    // just its oldest chunk.
    chunks.Add(4, a, 1);
    EXPECT_EQ(chunks.Count(), 0u);

    // A line that starts after the drop is read as usual.
    for (const char c : std::string("ATHOK\r\n")) {
        // Sent without padding, a byte a report, so that CR and LF arrive in separate reports and
        // are recognised as a line end.
        const std::uint8_t byte[1] = {static_cast<std::uint8_t>(c)};
        if (auto line = chunks.Add(4, byte, 1)) {
            EXPECT_EQ(*line, "ATHOK");
        }
    }
    EXPECT_EQ(chunks.Count(), 0u);
}

// The bound also holds for a single report added to an empty list. 65535 is the largest length the
// 16-bit size parameter can carry; the report yields no line and leaves no chunk behind.
TEST(BoxLineBound, DropsOneOversizedReport) {
    TChunkList chunks;
    const std::vector<std::uint8_t> big(65535, 'A');
    EXPECT_FALSE(chunks.Add(4, big.data(), static_cast<std::uint16_t>(big.size())));
    EXPECT_EQ(chunks.Count(), 0u);
}

}  // namespace
