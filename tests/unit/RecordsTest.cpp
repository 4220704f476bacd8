// The journal's and the log's files: CSV fields, the size limit, refusals, the lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/CaseName.h"
#include "doubles/RecordDoubles.h"
#include "records/BoundedTextFile.h"
#include "records/CsvFields.h"
#include "records/DiagnosticLogFile.h"

namespace {

struct FieldCase {
    const char* Name;
    friend void PrintTo(const FieldCase& row, std::ostream* os) { *os << row.Name; }
    std::string Text;
    std::string AsText;
    std::string AsNumber;
};

class CsvField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvField, StaysTheTextInASpreadsheet) {
    EXPECT_EQ(CsvText(GetParam().Text), GetParam().AsText);
    EXPECT_EQ(CsvNumber(GetParam().Text), GetParam().AsNumber);
}

const std::string kLong(kLiteralNumberLimit + 1, '1');

INSTANTIATE_TEST_SUITE_P(
    Table, CsvField,
    ::testing::Values(FieldCase{"Empty", "", "", ""},
                      FieldCase{"LeadingZero", "013800138000", "013800138000", "\"=\"\"013800138000\"\"\""},
                      FieldCase{"OutsideLineAndNumber", "0,02864208800", "\"0,02864208800\"",
                                "\"=\"\"0,02864208800\"\"\""},
                      FieldCase{"StarAndHash", "*86#", "*86#", "\"=\"\"*86#\"\"\""},
                      FieldCase{"ReadAsADate", "1-2", "1-2", "\"=\"\"1-2\"\"\""},
                      FieldCase{"Formula", "=1+2", "'=1+2", "\"=\"\"=1+2\"\"\""},
                      FieldCase{"Plus", "+8613800138000", "'+8613800138000", "\"=\"\"+8613800138000\"\"\""},
                      FieldCase{"Minus", "-1", "'-1", "\"=\"\"-1\"\"\""},
                      FieldCase{"At", "@SUM(A1)", "'@SUM(A1)", "\"=\"\"@SUM(A1)\"\"\""},
                      FieldCase{"Tab", "\t=1", "'\t=1", "'\t=1"},
                      FieldCase{"QuoteEndingTheLiteral", "=1\"&cmd", "\"'=1\"\"&cmd\"", "\"'=1\"\"&cmd\""},
                      FieldCase{"LineBreak", "a\r\nb", "\"a\r\nb\"", "\"a\r\nb\""},
                      FieldCase{"Chinese", "张三,李四", "\"张三,李四\"", "\"张三,李四\""},
                      FieldCase{"TooLongForALiteral", kLong, kLong, kLong}),
    CaseName{});

constexpr std::uint64_t kLimit = 40;
const std::string kHeader = "head";

// A file of at most kLimit bytes with a header, as the journal's.
class BoundedFile : public ::testing::Test {
protected:
    TMemoryTextFileStore Store;
    std::vector<std::string> Told;
    TBoundedTextFile File{
        Store, {"now.csv", "old.csv"}, kHeader, kLimit, [this](const std::string& why) { Told.push_back(why); }};
};

struct LimitCase {
    const char* Name;
    friend void PrintTo(const LimitCase& row, std::ostream* os) { *os << row.Name; }
    std::map<std::string, std::string> Before;
    std::vector<std::string> Lines;
    std::map<std::string, std::string> After;
};

class Limit : public BoundedFile, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limit, KeepsEveryLineAndTheBound) {
    Store.Files = GetParam().Before;
    for (const std::string& line : GetParam().Lines) File.AppendLine(line);
    EXPECT_EQ(Store.Files, GetParam().After);
    EXPECT_TRUE(Told.empty());
}

const std::string k30(28, 'a');  // 30 bytes with its line end

INSTANTIATE_TEST_SUITE_P(
    Table, Limit,
    ::testing::Values(
        LimitCase{"NewFileStartsWithTheHeader", {}, {"1", "2"}, {{"now.csv", "head\r\n1\r\n2\r\n"}}},
        LimitCase{"EmptyFileTakesTheHeader", {{"now.csv", ""}}, {"1"}, {{"now.csv", "head\r\n1\r\n"}}},
        LimitCase{
            "UpToTheLimitStays", {{"now.csv", k30 + "\r\n"}}, {"12345678"}, {{"now.csv", k30 + "\r\n12345678\r\n"}}},
        LimitCase{"PastTheLimitMovesToTheOlderName",
                  {{"now.csv", k30 + "\r\n"}},
                  {"123456789"},
                  {{"now.csv", "head\r\n123456789\r\n"}, {"old.csv", k30 + "\r\n"}}},
        LimitCase{"OlderFileIsReplaced",
                  {{"now.csv", k30 + "\r\n"}, {"old.csv", "before\r\n"}},
                  {"123456789"},
                  {{"now.csv", "head\r\n123456789\r\n"}, {"old.csv", k30 + "\r\n"}}},
        LimitCase{"LineLongerThanTheLimitIsKeptOnce",
                  {},
                  {std::string(50, 'x'), "1"},
                  {{"now.csv", "head\r\n1\r\n"}, {"old.csv", "head\r\n" + std::string(50, 'x') + "\r\n"}}}),
    CaseName{});

// The log has no header: a new file starts with its line.
TEST(BoundedFileWithoutHeader, StartsWithTheLine) {
    TMemoryTextFileStore store;
    store.Files["a.log"] = std::string(38, 'a');
    TBoundedTextFile file(store, {"a.log", "a.1.log"}, "", kLimit, {});
    file.AppendLine("b");
    EXPECT_EQ(store.Files["a.log"], "b\r\n");
    EXPECT_EQ(store.Files["a.1.log"], std::string(38, 'a'));
}

TEST_F(BoundedFile, RefusedLinesWaitInOrderAndWhyIsToldOncePerOutage) {
    Store.RefuseAppend = "disk full";
    File.AppendLine("1");
    File.AppendLine("2");
    EXPECT_EQ(Told, std::vector<std::string>{"disk full"});
    EXPECT_EQ(File.WaitingLines(), 2u);
    EXPECT_EQ(Store.Files.count("now.csv"), 0u);

    Store.RefuseAppend.clear();
    File.AppendLine("3");
    EXPECT_EQ(Store.Files["now.csv"], "head\r\n1\r\n2\r\n3\r\n");
    EXPECT_EQ(File.WaitingLines(), 0u);

    Store.RefuseAppend = "disk full";  // a new outage is told again
    File.AppendLine("4");
    EXPECT_EQ(Told, (std::vector<std::string>{"disk full", "disk full"}));
}

TEST(BoundedFileWaiting, IsBoundedOldestFirstOut) {
    TMemoryTextFileStore store;
    TBoundedTextFile file(store, {"now.csv", "old.csv"}, kHeader, TBoundedTextFile::kDefaultLimit, {});
    store.RefuseSize = "folder refused";
    for (std::size_t index = 0; index < TBoundedTextFile::kMaxWaitingLines + 2; ++index)
        file.AppendLine(std::to_string(index));
    EXPECT_EQ(file.WaitingLines(), TBoundedTextFile::kMaxWaitingLines);
    store.RefuseSize.clear();
    file.AppendLine("last");
    const std::string& text = store.Files["now.csv"];
    EXPECT_TRUE(text.starts_with("head\r\n3\r\n4\r\n")) << text.substr(0, 20);  // 0, 1 and 2 made room
    EXPECT_TRUE(text.ends_with("\r\n1001\r\nlast\r\n"));
}

// A file that cannot be moved (another program holds it) still takes the line: a line
// kept matters more than the bound. Why is told once, not once per line.
TEST_F(BoundedFile, UnmovableFileTakesTheLineAndTellsOnce) {
    Store.Files["now.csv"] = k30 + "\r\n";
    Store.RefuseReplace = "in use";
    File.AppendLine("123456789");
    File.AppendLine("123456789");
    EXPECT_EQ(Store.Files["now.csv"], k30 + "\r\n123456789\r\n123456789\r\n");
    EXPECT_EQ(Told, std::vector<std::string>{"in use"});
}

TEST_F(BoundedFile, OpenMakesAMissingFileWithItsHeaderOnly) {
    EXPECT_EQ(File.Open(), "");
    EXPECT_EQ(Store.Files["now.csv"], "head\r\n");
    EXPECT_EQ(Store.Opened, std::vector<std::string>{"now.csv"});
    File.AppendLine("1");
    EXPECT_EQ(File.Open(), "");
    EXPECT_EQ(Store.Files["now.csv"], "head\r\n1\r\n");
}

TEST_F(BoundedFile, OpenSaysWhyItFailed) {
    Store.RefuseOpen = "no program for .csv";
    EXPECT_EQ(File.Open(), "no program for .csv");
    Store.RefuseAppend = "folder refused";
    Store.Files.clear();
    EXPECT_EQ(File.Open(), "folder refused");
    EXPECT_EQ(Store.Opened.size(), 0u);
}

TLocalTime At(int second, int millisecond = 0) { return {2026, 12, 8, 9, 5, second, millisecond}; }

TEST(CallJournalFile, WritesOneCsvLinePerCallAndDial) {
    TMemoryTextFileStore store;
    TCallJournalFile journal(store, [] { return At(7); }, TBoundedTextFile::kDefaultLimit, {});
    journal.CallerNumber("013800138000");
    journal.DialEnded(TDialOrigin::Crm, "0,02864208800", TDialOutcome::Confirmed, "拨号成功");
    journal.DialEnded(TDialOrigin::Menu, "=2+5", TDialOutcome::Refused, "电话号码无效，无法完成拨号请求！");
    journal.DialEnded(TDialOrigin::Link, "123", TDialOutcome::NoAnswer, "来电盒没有应答，操作未完成！");
    EXPECT_EQ(store.Files["calls.csv"],
              "时间,类型,来源,号码,结果,说明\r\n"
              "2026-12-08 09:05:07,来电,来电盒,\"=\"\"013800138000\"\"\",,\r\n"
              "2026-12-08 09:05:07,拨号,CRM,\"=\"\"0,02864208800\"\"\",已拨通,拨号成功\r\n"
              "2026-12-08 09:05:07,拨号,菜单,\"=\"\"=2+5\"\"\",已拒绝,电话号码无效，无法完成拨号请求！\r\n"
              "2026-12-08 09:05:07,拨号,链接,\"=\"\"123\"\"\",来电盒没有应答,来电盒没有应答，操作未完成！\r\n");
}

TEST(DiagnosticLogFile, StampsEachLineAndShowsReportsOnlyWhenVerbose) {
    const std::uint8_t report[] = {0x41, 0x54, 0x0D};
    for (const bool verbose : {false, true}) {
        TMemoryTextFileStore store;
        TDiagnosticLogFile log(store, [] { return At(7, 42); }, TBoundedTextFile::kDefaultLimit, verbose, {});
        log.Line("两行\r\n文本");
        log.BoxReport(2, report, sizeof report);
        EXPECT_EQ(store.Files["CallMonitor.log"],
                  "2026-12-08 09:05:07.042  两行  文本\r\n" +
                      std::string(verbose ? "2026-12-08 09:05:07.042  来电盒报告 02: 41 54 0D\r\n" : ""))
            << "verbose " << verbose;
    }
}

}  // namespace
