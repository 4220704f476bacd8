// Where the settings lie, how their values read, and what start-up does with them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/Monitor.h"
#include "common/Exception.h"
#include "doubles/CaseName.h"
#include "doubles/Doubles.h"
#include "doubles/MonitorFixture.h"
#include "doubles/SettingsDoubles.h"
#include "settings/AutostartCommand.h"
#include "settings/ProfileRules.h"
#include "settings/TelSettings.h"

namespace {

struct IntegerCase {
    const char* Name;
    friend void PrintTo(const IntegerCase& row, std::ostream* os) { *os << row.Name; }
    std::string Text;
    std::optional<std::int32_t> Value;
};

class ProfileInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ProfileInteger, ReadsAsTheProfileRulesSay) { EXPECT_EQ(ParseProfileInteger(GetParam().Text), GetParam().Value); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileInteger,
    ::testing::Values(
        IntegerCase{"Zero", "0", 0}, IntegerCase{"One", "1", 1}, IntegerCase{"LeadingZeros", "007", 7},
        IntegerCase{"Plus", "+5", 5}, IntegerCase{"Minus", "-12", -12}, IntegerCase{"LeadingSpaces", "   3", 3},
        IntegerCase{"SpacesThenSign", "  -3", -3}, IntegerCase{"Dollar", "$1F", 31}, IntegerCase{"SmallX", "x1", 1},
        IntegerCase{"BigX", "X1a", 26}, IntegerCase{"ZeroSmallX", "0x1", 1}, IntegerCase{"ZeroBigX", "0XfF", 255},
        IntegerCase{"NegativeHex", "-0x10", -16}, IntegerCase{"HexAllBits", "$FFFFFFFF", -1},
        IntegerCase{"HexTopBit", "0x80000000", INT32_MIN}, IntegerCase{"Largest", "2147483647", INT32_MAX},
        IntegerCase{"Smallest", "-2147483648", INT32_MIN},
        // Not integers, or not within 32 bits.
        IntegerCase{"Letters", "abc", std::nullopt}, IntegerCase{"Empty", "", std::nullopt},
        IntegerCase{"OnlySpaces", "  ", std::nullopt}, IntegerCase{"AboveLargest", "2147483648", std::nullopt},
        IntegerCase{"BelowSmallest", "-2147483649", std::nullopt},
        IntegerCase{"HugeDecimal", "99999999999999999999999", std::nullopt},
        IntegerCase{"HexBeyond32Bits", "0x100000000", std::nullopt}, IntegerCase{"ZeroXAlone", "0x", std::nullopt},
        IntegerCase{"DollarAlone", "$", std::nullopt}, IntegerCase{"SignAlone", "-", std::nullopt},
        IntegerCase{"TwoSigns", "+-1", std::nullopt}, IntegerCase{"SpaceAfterSign", "- 1", std::nullopt},
        IntegerCase{"TrailingLetters", "12abc", std::nullopt}, IntegerCase{"TrailingSpace", "1 ", std::nullopt},
        IntegerCase{"HexDigitsInDecimal", "1F", std::nullopt}, IntegerCase{"DoublePrefix", "0x$1", std::nullopt},
        IntegerCase{"FullWidthDigit", "１", std::nullopt}),
    CaseName{});

struct DirectoryCase {
    const char* Name;
    friend void PrintTo(const DirectoryCase& row, std::ostream* os) { *os << row.Name; }
    std::string Path;
    std::string Directory;
    std::string ConfigFile;
};

class SettingsDirectoryRule : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(SettingsDirectoryRule, IsTheProgramsDirectory) {
    const std::string directory = SettingsDirectory(GetParam().Path, &IsGbkLeadByte);
    EXPECT_EQ(directory, GetParam().Directory);
    EXPECT_EQ(SettingsFilePath(directory, "config.ini"), GetParam().ConfigFile);
}

// "誠" is D5 5C in code page 936: its second byte is a backslash.
INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsDirectoryRule,
    ::testing::Values(
        DirectoryCase{"Folder", "C:\\Program Files\\Zarvel\\CallMonitor.exe", "C:\\Program Files\\Zarvel",
                      "C:\\Program Files\\Zarvel\\config.ini"},
        DirectoryCase{"DriveRoot", "C:\\CallMonitor.exe", "C:\\", "C:\\config.ini"},
        DirectoryCase{"NetworkShare", "\\\\server\\share\\CallMonitor.exe", "\\\\server\\share",
                      "\\\\server\\share\\config.ini"},
        DirectoryCase{"ChineseFolder", "D:\\来电监视\\CallMonitor.exe", "D:\\来电监视", "D:\\来电监视\\config.ini"},
        DirectoryCase{"FolderEndsInBackslashByte", "D:\\真誠\\CallMonitor.exe", "D:\\真誠", "D:\\真誠\\config.ini"},
        DirectoryCase{"NameHoldsBackslashByte", "D:\\tools\\監視誠.exe", "D:\\tools", "D:\\tools\\config.ini"},
        DirectoryCase{"RootNameHoldsBackslashByte", "D:\\誠.exe", "D:\\", "D:\\config.ini"}),
    CaseName{});

struct VirtualStoreCase {
    const char* Name;
    friend void PrintTo(const VirtualStoreCase& row, std::ostream* os) { *os << row.Name; }
    std::string Path;
    std::string Copy;  // empty: never virtualised
};

class VirtualStoreRule : public ::testing::TestWithParam<VirtualStoreCase> {};

TEST_P(VirtualStoreRule, KeepsThePathWithoutItsDrive) {
    EXPECT_EQ(VirtualStoreFilePath("C:\\Users\\li\\AppData\\Local\\VirtualStore", GetParam().Path), GetParam().Copy);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VirtualStoreRule,
    ::testing::Values(
        VirtualStoreCase{"ProgramFiles", "C:\\Program Files (x86)\\Zarvel\\config.ini",
                         "C:\\Users\\li\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Zarvel\\config.ini"},
        VirtualStoreCase{"OtherDrive", "d:\\来电\\Telconfig.ini",
                         "C:\\Users\\li\\AppData\\Local\\VirtualStore\\来电\\Telconfig.ini"},
        VirtualStoreCase{"DriveRoot", "C:\\config.ini", "C:\\Users\\li\\AppData\\Local\\VirtualStore\\config.ini"},
        VirtualStoreCase{"NetworkShare", "\\\\server\\share\\config.ini", ""},
        VirtualStoreCase{"DriveWithoutBackslash", "C:config.ini", ""}),
    CaseName{});

// Where each settings file is read from and where a write of it goes. Each place's copy
// holds a value of its own, so the value read tells which copy was read.
enum Place { pcUser, pcBeside, pcVirtual };

const std::map<Place, std::string> kFolders = {
    {pcUser, "C:\\Users\\li\\AppData\\Roaming\\CallMonitor"},
    {pcBeside, "C:\\Program Files\\Zarvel"},
    {pcVirtual, "C:\\Users\\li\\AppData\\Local\\VirtualStore\\Program Files\\Zarvel"}};
const std::map<Place, std::string> kNumbers = {{pcUser, "1"}, {pcBeside, "2"}, {pcVirtual, "3"}};
const std::map<Place, int> kLevels = {{pcUser, 11}, {pcBeside, 12}, {pcVirtual, 13}};

std::string PathOf(Place place, const char* file) { return kFolders.at(place) + "\\" + file; }

struct ReadPlaceCase {
    const char* Name;
    friend void PrintTo(const ReadPlaceCase& row, std::ostream* os) { *os << row.Name; }
    std::set<Place> Configs;  // where config.ini lies
    std::set<Place> Levels;   // where Telconfig.ini lies
    std::string Number;       // the outside-line number read
    int Level;                // the signal level read
};

class ReadPlace : public ::testing::TestWithParam<ReadPlaceCase> {};

TEST_P(ReadPlace, IsTheFirstExistingCopyOfEachFile) {
    TMemorySettings store;
    for (const Place place : GetParam().Configs)
        store.Files[PathOf(place, "config.ini")]["TelConfig"]["OutlineNumber"] = kNumbers.at(place);
    for (const Place place : GetParam().Levels)
        store.Files[PathOf(place, "Telconfig.ini")]["TelConfig"]["Flag"] = std::to_string(kLevels.at(place));
    const auto before = store.Files;

    TTelSettings settings(store);
    EXPECT_EQ(settings.ReadOutsideLineNumber(), GetParam().Number);
    EXPECT_EQ(settings.ReadSignalLevel(), GetParam().Level);
    EXPECT_EQ(store.Files, before) << "reading changed a file";
    EXPECT_EQ(store.FileWrites, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, ReadPlace,
    ::testing::Values(ReadPlaceCase{"NoneAnywhere", {}, {}, "", 1},
                      ReadPlaceCase{"BesideAlone", {pcBeside}, {pcBeside}, "2", 12},
                      ReadPlaceCase{"UserCopyBeforeBeside", {pcUser, pcBeside}, {pcUser, pcBeside}, "1", 11},
                      ReadPlaceCase{"UserCopyBeforeVirtualStore", {pcUser, pcVirtual}, {pcUser, pcVirtual}, "1", 11},
                      // What Windows showed a program without a manifest, and what the user set last.
                      ReadPlaceCase{"VirtualStoreBeforeBeside", {pcBeside, pcVirtual}, {pcBeside, pcVirtual}, "3", 13},
                      ReadPlaceCase{"VirtualStoreWhenNoOther", {pcVirtual}, {pcVirtual}, "3", 13},
                      ReadPlaceCase{"AllThree", {pcUser, pcBeside, pcVirtual}, {pcUser, pcBeside, pcVirtual}, "1", 11},
                      ReadPlaceCase{"EachFileOnItsOwn", {pcUser}, {pcBeside, pcVirtual}, "1", 13},
                      ReadPlaceCase{"EachFileOnItsOwnTheOtherWay", {pcVirtual}, {pcUser}, "3", 11},
                      ReadPlaceCase{
                          "EachFileOnItsOwnBesideAndVirtualStore", {pcBeside}, {pcBeside, pcVirtual}, "2", 13}),
    CaseName{});

TEST(UnnamedUserFolders, LeaveTheFileBesideTheProgramToBeRead) {
    TMemorySettings store;
    store.UserData.clear();
    store.LocalData.clear();
    store.Files[PathOf(pcBeside, "config.ini")]["TelConfig"]["OutlineNumber"] = "2";
    EXPECT_EQ(TTelSettings(store).ReadOutsideLineNumber(), "2");
    EXPECT_EQ(TTelSettings(store).ReadSignalLevel(), 1);
}

struct WritePlaceCase {
    const char* Name;
    friend void PrintTo(const WritePlaceCase& row, std::ostream* os) { *os << row.Name; }
    std::set<Place> Refused;          // places that refuse the file (pcUser: the file there)
    bool UserFolderRefused;           // the user's folder cannot be made
    bool UserDataKnown;               // the system names the user's application data
    std::optional<Place> Stored;      // where the write lands; none: nowhere
    std::optional<Place> ErrorNames;  // the place the error names; none: no error
};

class WritePlace : public ::testing::TestWithParam<WritePlaceCase> {
protected:
    // Writes one file the way the menu does; the error's text, or empty.
    template <typename Write>
    std::string ErrorOf(Write write) {
        try {
            write();
        } catch (const Exception& error) {
            return error.what();
        }
        return {};
    }

    // Runs the case for one file: value is written through write, then read back.
    template <typename Write, typename Read, typename Value>
    void Check(const char* file, const char* key, Write write, Read read, const Value& value,
               const std::string& stored) {
        SCOPED_TRACE(file);
        TMemorySettings store;
        if (!GetParam().UserDataKnown) store.UserData.clear();
        for (const Place place : GetParam().Refused) store.Unwritable.insert(PathOf(place, file));
        if (GetParam().UserFolderRefused) store.Unwritable.insert(kFolders.at(pcUser));

        TTelSettings settings(store);
        const std::string error = ErrorOf([&] { write(settings, value); });
        EXPECT_EQ(error, GetParam().ErrorNames ? "Unable to write to " + PathOf(*GetParam().ErrorNames, file) : "");
        for (const Place place : {pcUser, pcBeside, pcVirtual})
            EXPECT_EQ(store.Stored(PathOf(place, file), key), GetParam().Stored == place ? stored : "(none)") << place;
        if (GetParam().Stored == pcBeside) {
            EXPECT_EQ(store.Directories.count(kFolders.at(pcUser)), 0u) << "a folder was made for nothing";
        }
        if (GetParam().Stored) {
            EXPECT_EQ(read(TTelSettings(store)), value) << "the next start reads something else";
        }
    }
};

TEST_P(WritePlace, GoesBesideTheProgramElseToTheUsersCopy) {
    Check(
        "config.ini", "OutlineNumber", [](TTelSettings& s, const std::string& v) { s.WriteOutsideLineNumber(v); },
        [](const TTelSettings& s) { return s.ReadOutsideLineNumber(); }, std::string("0"), "0");
    Check(
        "Telconfig.ini", "Flag", [](TTelSettings& s, std::int32_t v) { s.WriteSignalLevel(v); },
        [](const TTelSettings& s) { return s.ReadSignalLevel(); }, std::int32_t{0}, "0");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WritePlace,
    ::testing::Values(WritePlaceCase{"BesideTakesIt", {}, false, true, pcBeside, std::nullopt},
                      WritePlaceCase{"BesideTakesItWithoutUserData", {}, false, false, pcBeside, std::nullopt},
                      WritePlaceCase{"BesideRefusesItUserCopyTakesIt", {pcBeside}, false, true, pcUser, std::nullopt},
                      WritePlaceCase{"BothRefuse", {pcBeside, pcUser}, false, true, std::nullopt, pcUser},
                      WritePlaceCase{"UserFolderCannotBeMade", {pcBeside}, true, true, std::nullopt, pcUser},
                      WritePlaceCase{"BesideRefusesAndNoUserData", {pcBeside}, false, false, std::nullopt, pcBeside}),
    CaseName{});

// A user's copy, once made, is what every start reads: a later write that the folder beside
// the program takes (a run with the rights to write there) reaches it too.
TEST(UserCopy, ThatExistsTakesEveryWriteSoTheNextStartReadsTheLastOne) {
    TMemorySettings store;
    store.Files[PathOf(pcUser, "config.ini")]["TelConfig"]["OutlineNumber"] = "9";
    TTelSettings(store).WriteOutsideLineNumber("0");
    EXPECT_EQ(store.Stored(PathOf(pcBeside, "config.ini"), "OutlineNumber"), "0");
    EXPECT_EQ(TTelSettings(store).ReadOutsideLineNumber(), "0");
}

// The monitor as the program starts it, over settings kept in memory.
class StartSettings : public ::testing::Test {
protected:
    StartSettings() : Monitor(View, Errors, MemoryMailboxes(Mailbox), std::move(FOwnBox), &Store) {}

    std::string AutostartKey() const {
        return std::string(TTelSettings::kRunKey) + "\\" + TTelSettings::kAutostartName;
    }

    const std::string ConfigFile = "C:\\Program Files\\Zarvel\\config.ini";
    TMemorySettings Store;
    TRecordingView View;
    TTableErrors Errors;
    TMemoryMailbox* Mailbox = nullptr;

private:
    std::unique_ptr<TFakeBoxPort> FOwnBox = std::make_unique<TFakeBoxPort>(Errors);

protected:
    TFakeBoxPort& Box = *FOwnBox;  // the monitor's own
    TMonitor Monitor;
};

TEST_F(StartSettings, WritesAutostartForTheMachineAndReadsTheOutsideLineNumber) {
    Store.Files[ConfigFile]["TelConfig"]["OutlineNumber"] = "0";
    Monitor.Start();

    EXPECT_EQ(Store.Registry[TRegistryRoot::LocalMachine][AutostartKey()],
              "\"C:\\Program Files\\Zarvel\\CallMonitor.exe\"");
    EXPECT_TRUE(Store.Registry[TRegistryRoot::CurrentUser].empty());
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Monitor.OutsideLineNumber(), "0");
    EXPECT_EQ(Store.FileWrites, 0);
}

TEST_F(StartSettings, MachineListRefusedWritesItForTheUser) {
    Store.RefusedRoots = {TRegistryRoot::LocalMachine};
    Store.Files[ConfigFile]["TelConfig"]["OutlineNumber"] = "9";
    Monitor.Start();

    EXPECT_EQ(Store.Registry[TRegistryRoot::CurrentUser][AutostartKey()], AutostartCommand(Store.Executable));
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Monitor.OutsideLineNumber(), "9");
}

TEST_F(StartSettings, BothListsRefusedShowsTheErrorOnceAndStartUpGoesOn) {
    Store.RefusedRoots = {TRegistryRoot::LocalMachine, TRegistryRoot::CurrentUser};
    Store.Files[ConfigFile]["TelConfig"]["OutlineNumber"] = "9";
    Monitor.Start();

    EXPECT_EQ(View.Errors, std::vector<std::string>{"Failed to set data for 'ZarvelCRM来电监视程序'"});
    EXPECT_EQ(Monitor.OutsideLineNumber(), "9");
    EXPECT_EQ(View.DialTestStates, std::vector<bool>{false});
    ASSERT_NE(Mailbox, nullptr);
    EXPECT_TRUE(Mailbox->Opened);
    EXPECT_TRUE(Box.IsOpen()) << "the box is looked for";
}

// Which values found in a Run list start this program, whose path has spaces.
struct OwnValueCase {
    const char* Name;
    friend void PrintTo(const OwnValueCase& row, std::ostream* os) { *os << row.Name; }
    std::wstring Value;
    bool Own;
};

class OwnAutostartValue : public ::testing::TestWithParam<OwnValueCase> {};

const std::wstring kProgram = L"C:\\Program Files (x86)\\Zarvel 来电\\CallMonitor.exe";

TEST_P(OwnAutostartValue, IsTheQuotedOrTheBarePathAlone) {
    EXPECT_EQ(IsOwnAutostartValue(GetParam().Value, kProgram), GetParam().Own);
}

INSTANTIATE_TEST_SUITE_P(Values, OwnAutostartValue,
                         ::testing::Values(OwnValueCase{"Quoted", L"\"" + kProgram + L"\"", true},
                                           OwnValueCase{"BareAsOlderVersionsWroteIt", kProgram, true},
                                           OwnValueCase{"QuotedWithAnArgument", L"\"" + kProgram + L"\" /tray", false},
                                           OwnValueCase{"BareWithAnArgument", kProgram + L" /tray", false},
                                           OwnValueCase{"OpeningQuoteOnly", L"\"" + kProgram, false},
                                           OwnValueCase{"ClosingQuoteOnly", kProgram + L"\"", false},
                                           OwnValueCase{"TwiceQuoted", L"\"\"" + kProgram + L"\"\"", false},
                                           OwnValueCase{"AnotherCopy", L"\"D:\\Call Center\\Zarvel\\CallMonitor.exe\"",
                                                        false},
                                           OwnValueCase{"WhatWindowsTriesFirst", L"C:\\Program.exe", false},
                                           OwnValueCase{"Empty", L"", false}),
                         CaseName{});

TEST(AutostartCommandLine, QuotesThePathWholeSoThatNoSpaceSplitsIt) {
    EXPECT_EQ(AutostartCommand(kProgram), L"\"C:\\Program Files (x86)\\Zarvel 来电\\CallMonitor.exe\"");
    EXPECT_EQ(AutostartCommand(std::string("C:\\CallMonitor.exe")), "\"C:\\CallMonitor.exe\"");
    EXPECT_FALSE(IsOwnAutostartValue(std::wstring(L"\"\""), std::wstring()));
}

// What a start leaves in the two Run lists, given what the machine's list held and whether
// it takes the write (a standard user's start does not).
struct StartListsCase {
    const char* Name;
    friend void PrintTo(const StartListsCase& row, std::ostream* os) { *os << row.Name; }
    std::optional<std::string> MachineBefore;
    bool MachineRefused;
    std::optional<std::string> MachineAfter;
    std::optional<std::string> UserAfter;
};

class StartLists : public StartSettings, public ::testing::WithParamInterface<StartListsCase> {};

TEST_P(StartLists, QuoteThePathAndNeverStartTheProgramTwice) {
    if (GetParam().MachineBefore)
        Store.Registry[TRegistryRoot::LocalMachine][AutostartKey()] = *GetParam().MachineBefore;
    if (GetParam().MachineRefused) Store.RefusedRoots = {TRegistryRoot::LocalMachine};
    Monitor.Start();

    const auto value = [&](TRegistryRoot root) -> std::optional<std::string> {
        const auto found = Store.Registry[root].find(AutostartKey());
        if (found == Store.Registry[root].end()) return std::nullopt;
        return found->second;
    };
    EXPECT_EQ(value(TRegistryRoot::LocalMachine), GetParam().MachineAfter);
    EXPECT_EQ(value(TRegistryRoot::CurrentUser), GetParam().UserAfter);
    EXPECT_TRUE(View.Errors.empty());
}

const std::string kBare = "C:\\Program Files\\Zarvel\\CallMonitor.exe";
const std::string kQuoted = "\"" + kBare + "\"";
const std::string kOther = "\"D:\\Call Center\\Zarvel\\CallMonitor.exe\"";

INSTANTIATE_TEST_SUITE_P(
    Lists, StartLists,
    ::testing::Values(StartListsCase{"NoneBefore", std::nullopt, false, kQuoted, std::nullopt},
                      StartListsCase{"BareValueIsRewrittenQuoted", kBare, false, kQuoted, std::nullopt},
                      StartListsCase{"AnotherCopysValueIsReplaced", kOther, false, kQuoted, std::nullopt},
                      StartListsCase{"RefusedMachineListHoldingTheQuotedPath", kQuoted, true, kQuoted, std::nullopt},
                      StartListsCase{"RefusedMachineListHoldingTheBarePath", kBare, true, kBare, std::nullopt},
                      StartListsCase{"RefusedMachineListHoldingAnotherCopy", kOther, true, kOther, kQuoted},
                      StartListsCase{"RefusedEmptyMachineList", std::nullopt, true, std::nullopt, kQuoted}),
    CaseName{});

struct StoredNumberCase {
    const char* Name;
    friend void PrintTo(const StoredNumberCase& row, std::ostream* os) { *os << row.Name; }
    std::optional<std::string> Section;  // "TelConfig" holds OutlineNumber=this; none: no file
    std::string Number;
};

class StoredNumber : public StartSettings, public ::testing::WithParamInterface<StoredNumberCase> {};

TEST_P(StoredNumber, IsReadOnlyFromAnExistingFileAndNothingIsCreated) {
    if (GetParam().Section) Store.Files[ConfigFile]["TelConfig"]["OutlineNumber"] = *GetParam().Section;
    const bool existed = Store.FileExists(ConfigFile);
    Monitor.Start();
    EXPECT_EQ(Monitor.OutsideLineNumber(), GetParam().Number);
    EXPECT_EQ(Store.FileExists(ConfigFile), existed);
    EXPECT_EQ(Store.FileWrites, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, StoredNumber,
                         ::testing::Values(StoredNumberCase{"NoFile", std::nullopt, ""},
                                           StoredNumberCase{"Empty", "", ""}, StoredNumberCase{"Digits", "0", "0"},
                                           StoredNumberCase{"AnyCharacters", "9,#来", "9,#来"}),
                         CaseName{});

TEST_F(StartSettings, OutsideLineNumberFromTheFileLeadsEveryDialRequest) {
    Store.Files[ConfigFile]["TelConfig"]["OutlineNumber"] = "0";
    Monitor.Start();
    Box.Arrive();

    Mailbox->WriteFromCrm("\x05"
                          "88776655");
    Box.Say("ATDOK");
    std::string taken;
    for (const auto& report : Box.Sent()) taken += static_cast<char>(report.at(1));
    EXPECT_EQ(taken, "ATD0\r\nATD88776655\r\n");
}

// The two settings entries of the tray menu, with a box attached.
class SettingsMenu : public MonitorFixture {
protected:
    // The error box that a menu command ends in, as the person sees it.
    template <typename Command>
    static std::string ErrorBoxOf(Command command) {
        try {
            command();
        } catch (const Exception& error) {
            return ErrorBoxText(error.what());
        }
        ADD_FAILURE() << "no error";
        return "(no error)";
    }

    const std::string ConfigFile = "C:\\Program Files\\Zarvel\\config.ini";
    const std::string LevelFile = "C:\\Program Files\\Zarvel\\Telconfig.ini";
    const std::string UserConfigFile = "C:\\Users\\li\\AppData\\Roaming\\CallMonitor\\config.ini";
    const std::string UserLevelFile = "C:\\Users\\li\\AppData\\Roaming\\CallMonitor\\Telconfig.ini";
};

struct OutsideLineEditCase {
    const char* Name;
    friend void PrintTo(const OutsideLineEditCase& row, std::ostream* os) { *os << row.Name; }
    std::string Current;
    std::optional<std::string> Typed;  // none: Cancel
    std::string Stored;                // "(none)": nothing written
};

class OutsideLineEdit : public SettingsMenu, public ::testing::WithParamInterface<OutsideLineEditCase> {};

TEST_P(OutsideLineEdit, EveryConfirmationIsKeptAndStored) {
    SetOutsideLine(GetParam().Current);
    Store.Files.erase(ConfigFile);
    View.InputAnswers = {GetParam().Typed};
    Monitor.EditOutsideLineNumber();

    ASSERT_EQ(View.Queries.size(), 1u);
    EXPECT_EQ(View.Queries[0].Caption, "ZarvelCRM设置拨外线号码");
    EXPECT_EQ(View.Queries[0].Prompt, "输入拨外线号码：");
    EXPECT_EQ(View.Queries[0].Start, GetParam().Current);
    EXPECT_EQ(Monitor.OutsideLineNumber(), GetParam().Typed.value_or(GetParam().Current));
    EXPECT_EQ(Store.Stored(ConfigFile, "OutlineNumber"), GetParam().Stored);
    EXPECT_TRUE(View.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, OutsideLineEdit,
                         ::testing::Values(OutsideLineEditCase{"Cancel", "9", std::nullopt, "(none)"},
                                           OutsideLineEditCase{"New", "", "0", "0"},
                                           OutsideLineEditCase{"Unchanged", "9", "9", "9"},
                                           OutsideLineEditCase{"Emptied", "9", "", ""},
                                           OutsideLineEditCase{"AnyCharacters", "", "9,#来", "9,#来"}),
                         CaseName{});

TEST_F(SettingsMenu, UnwritableConfigIsAnErrorYetTheNumberApplies) {
    Store.Files[ConfigFile]["TelConfig"]["OutlineNumber"] = "9";
    Store.Unwritable = {ConfigFile, UserConfigFile};
    View.InputAnswers = {"0"};
    EXPECT_EQ(ErrorBoxOf([this] { Monitor.EditOutsideLineNumber(); }), "Unable to write to " + UserConfigFile + ".");
    EXPECT_EQ(Store.Stored(ConfigFile, "OutlineNumber"), "9");

    Mailbox.WriteFromCrm("\x05"
                         "88776655");
    EXPECT_EQ(Taken(), "ATD0\r\n");
}

struct LevelChoiceCase {
    const char* Name;
    friend void PrintTo(const LevelChoiceCase& row, std::ostream* os) { *os << row.Name; }
    std::optional<std::string> Flag;  // Telconfig.ini's Flag; none: no file
    std::optional<int> Choice;        // none: the dialog closed without its button
    int Shown;                        // the level the dialog opens with
    std::string Stored;               // Flag afterwards, "(none)" when absent
    std::string Sent;                 // the command the box took
};

class LevelChoice : public SettingsMenu, public ::testing::WithParamInterface<LevelChoiceCase> {};

TEST_P(LevelChoice, OnlyAChangeIsStoredAndSent) {
    if (GetParam().Flag) Store.Files[LevelFile]["TelConfig"]["Flag"] = *GetParam().Flag;
    View.SignalChoice = GetParam().Choice;
    Monitor.EditSignalLevel();

    EXPECT_EQ(View.SignalDialogLevels, std::vector<int>{GetParam().Shown});
    EXPECT_EQ(Store.Stored(LevelFile, "Flag"), GetParam().Stored);
    EXPECT_EQ(Taken(), GetParam().Sent);
    EXPECT_EQ(Monitor.PendingOperation(), GetParam().Sent.empty() ? opNone : opSignalLevel);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelChoice,
                         ::testing::Values(LevelChoiceCase{"NoFileStrong", std::nullopt, 1, 1, "(none)", ""},
                                           LevelChoiceCase{"NoFileWeak", std::nullopt, 0, 1, "0", "ATE\r\n"},
                                           LevelChoiceCase{"WeakToStrong", "0", 1, 0, "1", "ATS\r\n"},
                                           LevelChoiceCase{"WeakKept", "0", 0, 0, "0", ""},
                                           LevelChoiceCase{"HexOneToWeak", "0x1", 0, 1, "0", "ATE\r\n"},
                                           LevelChoiceCase{"NotANumberKept", "abc", 1, 1, "abc", ""},
                                           LevelChoiceCase{"TwoConfirmedWeak", "2", 0, 2, "0", "ATE\r\n"},
                                           LevelChoiceCase{"TwoToStrong", "2", 1, 2, "1", "ATS\r\n"},
                                           // Closing the dialog another way keeps whatever was stored.
                                           LevelChoiceCase{"StrongDismissed", "1", std::nullopt, 1, "1", ""},
                                           LevelChoiceCase{"TwoDismissed", "2", std::nullopt, 2, "2", ""},
                                           LevelChoiceCase{"NoFileDismissed", std::nullopt, std::nullopt, 1, "(none)",
                                                           ""}),
                         CaseName{});

TEST_F(SettingsMenu, UnwritableLevelIsAnErrorAndTheBoxIsNotTold) {
    Store.Files[LevelFile]["TelConfig"]["Flag"] = "1";
    Store.Unwritable = {LevelFile, UserLevelFile};
    View.SignalChoice = 0;
    EXPECT_EQ(ErrorBoxOf([this] { Monitor.EditSignalLevel(); }), "Unable to write to " + UserLevelFile + ".");
    EXPECT_EQ(Store.Stored(LevelFile, "Flag"), "1");
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Monitor.PendingOperation(), opNone);
}

// The program's folder refuses the level, the user's copy takes it: the box is told, and the
// dialog opens with the new level the next time.
TEST_F(SettingsMenu, LevelRefusedBesideTheProgramIsKeptForTheUserAndSent) {
    Store.Files[LevelFile]["TelConfig"]["Flag"] = "1";
    Store.Unwritable = {LevelFile};
    View.SignalChoice = 0;
    Monitor.EditSignalLevel();
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Store.Stored(UserLevelFile, "Flag"), "0");
    EXPECT_EQ(Taken(), "ATE\r\n");

    Store.Files[LevelFile]["TelConfig"]["Flag"] = "1";
    BoxSays("ATEOK");
    View.SignalChoice = std::nullopt;
    Monitor.EditSignalLevel();
    EXPECT_EQ(View.SignalDialogLevels, (std::vector<int>{1, 0}));
}

}  // namespace
