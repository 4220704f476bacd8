// Numbers from links and the command line: what the box dials for each, and what is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/DialNumber.h"
#include "doubles/CaseName.h"

namespace {

// A link or a /dial argument as Windows passes it, and what the box dials (nullopt: refused).
struct NumberCase {
    const char* Name;
    friend void PrintTo(const NumberCase& row, std::ostream* os) { *os << row.Name; }
    std::string Argument;  // a link, or else the word after /dial
    std::optional<std::string> Dialled;
};

// Joins the two steps a number goes through. LinkNumber takes the number out of a link; when it
// finds no link, the argument itself goes to CleanDialNumber, so the words after /dial meet the
// same rules as links.
std::optional<std::string> DialledFor(const std::string& argument) {
    const std::optional<std::string> number = LinkNumber(argument);
    return CleanDialNumber(number.value_or(argument));
}

class CleaningANumber : public ::testing::TestWithParam<NumberCase> {};

// Whole optionals are compared, so a refused row also fails if an empty string comes back in place
// of nullopt.
TEST_P(CleaningANumber, GivesWhatTheBoxDials) { EXPECT_EQ(DialledFor(GetParam().Argument), GetParam().Dialled); }

// One digit over the limit and nothing but digits, so that the length is the only ground for
// refusing it.
const std::string kLongNumber(kMaxDialNumberText + 1, '1');

// With +86 the country code goes and a 0 is put in front: +86-10-6552-9988 gives 01065529988.
// Eleven digits starting with 1 get no 0, so +86-138-0013-8000 gives 13800138000, but ten or
// twelve digits do. A 0 already written is not doubled. For other countries the plus becomes 00,
// and a bracketed (0) is dropped: +44 (0)20 starts 004420. Escapes are decoded before the
// characters are judged, so %2B counts as a plus and %0D is refused as a control character.
// Everything from the first semicolon on is cut.
INSTANTIATE_TEST_SUITE_P(
    Table, CleaningANumber,
    ::testing::Values(
        NumberCase{"PlainDigits", "88776655", "88776655"}, NumberCase{"TelLink", "tel:88776655", "88776655"},
        NumberCase{"SchemeInAnyCase", "TEL:88776655", "88776655"},
        NumberCase{"CalltoLink", "callto:88776655", "88776655"},
        NumberCase{"CalltoWithSlashes", "callto://88776655", "88776655"},
        NumberCase{"CalltoWithTheSlashSomeProgramsAdd", "Callto://88776655/", "88776655"},
        NumberCase{"TelWithSlashes", "tel://88776655", "88776655"},
        NumberCase{"VisualSeparators", "tel:(010) 6552-99.88", "01065529988"},
        NumberCase{"EscapedBlanks", "tel:0755%208877%206655", "075588776655"},
        NumberCase{"EscapedPlus", "tel:%2B86%20138%200013%208000", "13800138000"},
        NumberCase{"LowerCaseEscape", "tel:%2b8613800138000", "13800138000"},
        NumberCase{"ChinaMobile", "tel:+86-138-0013-8000", "13800138000"},
        NumberCase{"ChinaFixedLine", "tel:+86-10-6552-9988", "01065529988"},
        NumberCase{"ChinaShortNumberIsNoMobile", "tel:+86-1380013800", "01380013800"},
        NumberCase{"ChinaTwelveDigitsIsNoMobile", "tel:+86-138001380001", "0138001380001"},
        NumberCase{"OtherCountry", "tel:+1-212-555-0100", "0012125550100"},
        NumberCase{"TrunkPrefixInBrackets", "tel:+86 (0)10 6552 9988", "01065529988"},
        NumberCase{"OtherCountrysTrunkPrefixInBrackets", "tel:+44 (0)20 7946 0000", "00442079460000"},
        NumberCase{"ChinaWithTrunkPrefixWrittenIn", "tel:+86-010-6552-9988", "01065529988"},
        NumberCase{"ParametersDropped", "tel:+86-10-6552-9988;ext=12;phone-context=example.com", "01065529988"},
        NumberCase{"LocalNumberWithContextDropped", "tel:7042;phone-context=example.com", "7042"},
        NumberCase{"StarHashAndCommaKept", "tel:0,*21#", "0,*21#"},
        NumberCase{"DialArgumentCleanedToo", "+86 (10) 6552 9988", "01065529988"},
        NumberCase{"Empty", "", std::nullopt}, NumberCase{"EmptyLink", "tel:", std::nullopt},
        NumberCase{"OnlySeparators", "tel:( - )", std::nullopt},
        NumberCase{"OnlyParameters", "tel:;ext=1", std::nullopt}, NumberCase{"PlusAlone", "tel:+", std::nullopt},
        NumberCase{"ChinaAlone", "tel:+86", std::nullopt}, NumberCase{"PlusInside", "tel:010+6552", std::nullopt},
        NumberCase{"Letters", "tel:1-800-FLOWERS", std::nullopt}, NumberCase{"PauseLetter", "tel:0p123", std::nullopt},
        NumberCase{"FullWidthDigits", "tel:１２３", std::nullopt},
        NumberCase{"EscapedLineEnd", "tel:123%0D%0AATH", std::nullopt},
        NumberCase{"EscapedNul", "tel:123%00", std::nullopt}, NumberCase{"BrokenEscape", "tel:123%2", std::nullopt},
        NumberCase{"EscapeWithoutHex", "tel:123%zz", std::nullopt}, NumberCase{"Tab", "tel:123\t4", std::nullopt},
        NumberCase{"QueryOfAnotherProgram", "callto:123?call", std::nullopt},
        NumberCase{"TooLong", kLongNumber, std::nullopt}),
    CaseName());

// The words after the program's name, and what the program is asked for.
struct CommandLineCase {
    const char* Name;
    friend void PrintTo(const CommandLineCase& row, std::ostream* os) { *os << row.Name; }
    std::vector<std::string> Arguments;
    // The text as found, not yet cleaned: hyphens and %20 are still in it. An empty string is a
    // request without a number, as when /dial is the last word; nullopt means that nobody asked to
    // dial.
    std::optional<std::string> DialNumber;
    bool Verbose;
};

class ReadingTheCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Covers only the reading of the words; whether the number can be dialled is the matter of the
// table above.
TEST_P(ReadingTheCommandLine, FindsTheRequest) {
    const TCommandLine line = ParseCommandLine(GetParam().Arguments);
    EXPECT_EQ(line.DialNumber, GetParam().DialNumber);
    EXPECT_EQ(line.Verbose, GetParam().Verbose);
}

// The first request wins: of tel:1, /dial 2 and callto:3 only "1" is kept. The word after /dial is
// taken whatever it looks like, so in "/dial /verbose" the second word is the number and Verbose
// stays false. Switches match as whole words in any case; "/dialx" and "-dial" are passed over,
// and so is the "123" that follows a bare "dial".
INSTANTIATE_TEST_SUITE_P(
    Table, ReadingTheCommandLine,
    ::testing::Values(
        CommandLineCase{"NothingAsAtLogOn", {}, std::nullopt, false},
        CommandLineCase{"DialSwitch", {"/dial", "138-0013-8000"}, "138-0013-8000", false},
        CommandLineCase{"DialSwitchInAnyCase", {"/DIAL", "123"}, "123", false},
        CommandLineCase{"DialSwitchAtTheEnd", {"/dial"}, "", false},
        CommandLineCase{"TelLink", {"tel:+86%20123"}, "+86%20123", false},
        CommandLineCase{"CalltoLinkInAnyCase", {"CallTo://123/"}, "123", false},
        CommandLineCase{"Verbose", {"/Verbose"}, std::nullopt, true},
        CommandLineCase{"VerboseAndDial", {"/verbose", "/dial", "1"}, "1", true},
        CommandLineCase{"FirstRequestCounts", {"tel:1", "/dial", "2", "callto:3"}, "1", false},
        CommandLineCase{"NumberAfterDialIsNotASwitch", {"/dial", "/verbose"}, "/verbose", false},
        CommandLineCase{"UnknownIgnored", {"/quiet", "-dial", "dial", "123", "/dialx"}, std::nullopt, false},
        CommandLineCase{"OtherSchemeIgnored", {"sip:123@example.com", "mailto:a@b"}, std::nullopt, false}),
    CaseName());

}  // namespace
