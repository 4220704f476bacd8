// crmpeer and boxsim as people use them from a shell: every path says something, and each
// ends with its documented exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "crm/win32/TFileMap.h"
#include "doubles/CaseName.h"

namespace {

using ::testing::HasSubstr;

// A mailbox name of this test's own, so that no running monitor answers.
const std::wstring kMailbox = L"ToolsTest_" + std::to_wstring(GetCurrentProcessId());

struct ToolCase {
    const char* Name;
    std::vector<std::wstring> Arguments;
    DWORD ExitCode;
    const char* Says;  // part of what it prints on its output or error
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.Name; }

TRunResult RunTool(const char* program, const std::vector<std::wstring>& arguments) {
    return RunProgram(BuiltProgram(program), arguments, 30000, true);
}

// Runs `program` with `leading` then the case's own arguments, and checks what it says and its code.
void ExpectSaysAndEnds(const char* program, std::vector<std::wstring> leading, const ToolCase& c) {
    leading.insert(leading.end(), c.Arguments.begin(), c.Arguments.end());
    const TRunResult result = RunTool(program, leading);
    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr(c.Says));
}

class Crmpeer : public ::testing::TestWithParam<ToolCase> {};

TEST_P(Crmpeer, SaysWhatHappenedAndEndsWithItsExitCode) {
    ExpectSaysAndEnds(CRMPEER_EXE, {L"--name", kMailbox}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Crmpeer,
    ::testing::Values(ToolCase{"NoCommand", {}, 2, "crmpeer: no command given (see crmpeer --help)"},
                      ToolCase{"UnknownOption", {L"--loud", L"query"}, 2, "unknown option --loud"},
                      ToolCase{"WaitWithoutANumber", {L"--wait", L"soon", L"query"}, 2, "--wait takes a number"},
                      ToolCase{"UnknownCommand", {L"ring"}, 2, "unknown command ring"},
                      ToolCase{"DialWithoutANumber", {L"dial"}, 2, "dial takes one NUMBER"},
                      ToolCase{"UnknownKind", {L"send", L"fax", L"1"}, 2, "unknown kind fax"},
                      ToolCase{"BadHex", {L"raw", L"0G"}, 2, "raw takes hex byte pairs"},
                      ToolCase{"Help", {L"--help"}, 0, "Exit codes: 0 done"},
                      ToolCase{"NoMonitorRunning", {L"query"}, 3, "is CallMonitor running in this log-on?"}),
    CaseName{});

// A mailbox that is there but that nobody answers: a monitor that is busy, or one without a box.
class SilentMailbox : public ::testing::TestWithParam<ToolCase> {
protected:
    SilentMailbox() : Map(1024) {
        Map.SetMapName(std::string(kMailbox.begin(), kMailbox.end()));
        Map.Open();
    }
    TFileMap Map;
};

TEST_P(SilentMailbox, CrmpeerSaysSoAndEndsWithItsExitCode) {
    ExpectSaysAndEnds(CRMPEER_EXE, {L"--name", kMailbox, L"--wait", L"300"}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    NoAnswer, SilentMailbox,
    ::testing::Values(
        ToolCase{"Query", {L"query"}, 4, "the monitor did not answer the state query"},
        ToolCase{"Dial", {L"dial", L"88776655"}, 4, "no record came back within 300 ms (is a box attached"},
        ToolCase{"RecordThatWantsNoAnswer", {L"send", L"info-text", L"x"}, 0, "sent; no record came back"}),
    CaseName{});

// boxsim's control pipe is named after its server; this one's is the test's own.
const std::wstring kServer = L"toolstest" + std::to_wstring(GetCurrentProcessId());

class Boxsim : public ::testing::TestWithParam<ToolCase> {};

TEST_P(Boxsim, SaysWhatHappenedAndEndsWithItsExitCode) { ExpectSaysAndEnds(BOXSIM_EXE, {}, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Boxsim,
    ::testing::Values(ToolCase{"Help", {L"--help"}, 0, "boxsim call [--server NAME] COMMAND"},
                      ToolCase{"UnknownMode", {L"ring"}, 2, "usage:"},
                      ToolCase{"ServeWithExtraWords", {L"serve", L"now"}, 2, "usage:"},
                      ToolCase{"NoServerRunning", {L"call", L"--server", kServer, L"list"}, 1, "does not answer"}),
    CaseName{});

// A running boxsim answers every command, and refuses a wrong one with its reason.
TEST(BoxsimServing, RefusesWhatItCannotDoWithItsReasonAndExitCode1) {
    TChildProcess server(BuiltProgram(BOXSIM_EXE), {L"serve", L"--server", kServer});
    const auto call = [](std::vector<std::wstring> words) {
        words.insert(words.begin(), {L"call", L"--server", kServer});
        return RunTool(BOXSIM_EXE, words);
    };
    TRunResult listed{};
    for (int attempt = 0; attempt < 300; ++attempt) {
        listed = call({L"list"});
        if (listed.ExitCode == 0) break;
    }
    ASSERT_EQ(listed.ExitCode, 0u) << listed.Output;

    const struct {
        std::vector<std::wstring> Words;
        const char* Says;
    } refusals[] = {
        {{L"plug"}, "error: plug needs a device name"},
        {{L"unplug", L"nobody"}, "error: no device named nobody"},
        {{L"ring"}, "error: too few arguments for ring"},
        {{L"fault", L"nobody", L"read"}, "error: no device named nobody"},
        {{L"jump"}, "error: unknown command: jump (see help)"},
    };
    for (const auto& refusal : refusals) {
        const TRunResult result = call(refusal.Words);
        EXPECT_EQ(result.ExitCode, 1u) << result.Output;
        EXPECT_THAT(result.Output, HasSubstr(refusal.Says));
    }
    EXPECT_EQ(call({L"quit"}).ExitCode, 0u);
    EXPECT_TRUE(server.Wait(30000));
}

}  // namespace
