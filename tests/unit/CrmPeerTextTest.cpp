// How crmpeer reads kinds and hex bytes from its command line and shows records.
#include <gtest/gtest.h>

#include "RecordText.h"
#include "doubles/CaseName.h"

namespace {

// Runs ParseKind and ParseHex over tables of command-line texts and checks KindName and ToHex,
// which go the other way, on fixed values. An empty optional in a row stands for a text that must
// be refused. PrintTo makes a failing row show up by its name instead of its raw bytes.
struct KindCase {
    const char* Name;
    std::string Text;
    // Zero is a kind that can be asked for, so refusal needs the empty optional and cannot be told
    // by a 0.
    std::optional<std::uint8_t> Kind;
    friend void PrintTo(const KindCase& row, std::ostream* os) { *os << row.Name; }
};

class KindArgument : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindArgument, IsReadByNameOrNumber) { EXPECT_EQ(ParseKind(GetParam().Text), GetParam().Kind); }

// A number must fit a byte: 255 is read, while 256 is refused and not wrapped round to 0.
INSTANTIATE_TEST_SUITE_P(Kinds, KindArgument,
                         ::testing::Values(KindCase{"Name", "dial-request", 5}, KindCase{"Decimal", "3", 3},
                                           KindCase{"Hex", "0x04", 4}, KindCase{"Zero", "0", 0},
                                           KindCase{"Largest", "255", 255}, KindCase{"TooLarge", "256", {}},
                                           KindCase{"Negative", "-1", {}}, KindCase{"Trailing", "3x", {}},
                                           KindCase{"Empty", "", {}}, KindCase{"Unknown", "ring", {}}),
                         CaseName{});

struct HexCase {
    const char* Name;
    std::string Text;
    std::optional<std::string> Bytes;
    friend void PrintTo(const HexCase& row, std::ostream* os) { *os << row.Name; }
};

class HexArgument : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexArgument, GivesTheBytes) { EXPECT_EQ(ParseHex(GetParam().Text), GetParam().Bytes); }

// The literals are split because a hex escape swallows every hex digit after it: "\x0512" would be
// one oversized character. The Nul row gives its length, since a plain C string would end after
// \x03.
INSTANTIATE_TEST_SUITE_P(Hex, HexArgument,
                         ::testing::Values(HexCase{"Pairs", "05 31 32",
                                                   std::string("\x05"
                                                               "12")},
                                           HexCase{"Joined", "0531",
                                                   std::string("\x05"
                                                               "1")},
                                           HexCase{"Nul", "0300", std::string("\x03\x00", 2)},
                                           HexCase{"Case", "aB", std::string("\xAB")},
                                           HexCase{"Empty", "", std::string()}, HexCase{"OddDigits", "053", {}},
                                           HexCase{"SplitPair", "0 5", {}}, HexCase{"NotHex", "0g", {}}),
                         CaseName{});

// Kinds without a name come out as "kind-" and the decimal number.
TEST(RecordText, ShowsKindsAndBytes) {
    EXPECT_EQ(KindName(1), "caller-number");
    EXPECT_EQ(KindName(2), "box-state");
    EXPECT_EQ(KindName(5), "dial-request");
    EXPECT_EQ(KindName(0), "kind-0");
    EXPECT_EQ(KindName(200), "kind-200");
    EXPECT_EQ(ToHex(std::string("\x02\x30\x00\xB9", 4)), "02 30 00 B9");
}

}  // namespace
