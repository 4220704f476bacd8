// CallMonitor.exe under the faults of an office: boxes pulled at the wrong moment, boxes that
// misbehave, a CRM that floods, dies or writes what it should not. Each case checks what
// the CRM hears and what the box receives, and then that the monitor still answers a state
// query and passes a call on. Nothing is mocked: the real program, boxsim and the CRM's side.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MonitorWithBox.h"
#include "ProgramCopies.h"
#include "box/BoxProtocol.h"
#include "doubles/CaseName.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kDialDone = "\x04"
                              "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";
const std::string kInvalidNumber = "\x04"
                                   "电话号码无效，无法完成拨号请求！";
const std::string kBusy = "\x04"
                          "系统处于其他操作中，无法完成拨号请求！";
const std::string kHungUp = "\x04"
                            "挂机成功";
const std::string kNoAnswer = "\x04"
                              "来电盒没有应答，操作未完成！";
constexpr DWORD kHangUpDelay = 10000;  // ms from the box's "ATDOK" to the monitor's "ATH"
constexpr DWORD kClockStep = 100;      // ms; more than a step of Wine's tick count
constexpr DWORD kReadRetry = 1000;     // ms from a failed open of the box to the reader's next

class FaultMatrix;

struct TFaultCase {
    const char* Name;
    friend void PrintTo(const TFaultCase& row, std::ostream* os) { *os << row.Name; }
    std::function<void(FaultMatrix&)> Play;
    const char* ServingBox;  // the box that the monitor holds once the case is played
};

class FaultMatrix : public MonitorWithBox, public ::testing::WithParamInterface<TFaultCase> {
public:
    using MonitorWithBox::AwaitReading;
    using MonitorWithBox::AwaitSeen;
    using MonitorWithBox::Boxes;
    using MonitorWithBox::Log;
    using MonitorWithBox::NextRecord;
    using MonitorWithBox::Ok;
    using RunningMonitor::CloseMonitor;
    using RunningMonitor::Peer;
    using RunningMonitor::Program;
    using RunningMonitor::StartMonitor;

    // The monitor started, then the box plugged: the CRM hears it come (this side listens
    // before, so that record is the first it hears), and the monitor reads it.
    void StartWithBox(const std::string& plugCommand, bool mailboxMadeBefore = false,
                      const std::wstring& program = BuiltProgram(CALLMONITOR_EXE)) {
        ASSERT_NO_FATAL_FAILURE(StartMonitor(mailboxMadeBefore, program));
        Ok(plugCommand);
        ASSERT_EQ(Next(), kPresent);
        AwaitReading(Name(plugCommand));
    }
    // The next record, whatever it is.
    std::string Next() { return Peer->WaitForRecord(kPatience).value_or("(none)"); }
    // The CRM asks for a dial.
    void RequestDial(const std::string& number) { Peer->Send("\x05" + number); }
    // The CRM asks for a dial, and hears that the box dialled.
    void DialDone(const std::string& number) {
        RequestDial(number);
        EXPECT_EQ(Next(), kDialDone) << "dialling " << number;
    }

    // The CRM hears the held box go: the box-state record, after at most one read error of
    // its going (the box may fail a read before the scan sees it gone): the read's "device not
    // connected", or the failed reopen's "file not found", as with a real box.
    void ExpectGone() {
        std::string record = Next();
        if (record.rfind("\x04"
                         "READ ERROR: ",
                         0) == 0) {
            EXPECT_TRUE(IsGoneError(record)) << record;
            record = Next();
        }
        EXPECT_EQ(record, kAbsent);
    }
    // After ExpectGone, the CRM hears a box come.
    void ExpectPresentAfterGone() { EXPECT_EQ(NextRecordAfterPull(kAbsent), kPresent); }
    static bool IsGoneError(const std::string& record) {
        return record.ends_with(" (48F)") || record.ends_with(" (2)");
    }

    void AwaitCommand(const std::string& box, const std::string& command) {
        if (!WaitUntil([&] { return Ok("log " + box).find(command) != std::string::npos; }))
            ADD_FAILURE() << box << " never received " << command;
    }
    // The box says text one report per character, with no line end.
    void SayWithoutEnd(const std::string& box, const std::string& text) {
        Ok("fault " + box + " noend on");
        Ok("say " + box + " " + text);
        Ok("fault " + box + " noend off");
    }
    // Until the monitor has read every report the box said: many reports take a while.
    void AwaitAllRead(const std::string& box) {
        if (!WaitUntil([&] { return Boxes.Status(box).unreadReports == 0; }, 10 * kPatience))
            ADD_FAILURE() << box << "'s reports were not read";
    }
    void EndLine(const std::string& box) {
        Ok("report " + box + " 04 0D");
        Ok("report " + box + " 04 0A");
    }

    // What every case ends with: the monitor answers a state query and passes a call on.
    void StillServes(const std::string& box) {
        if (Program->Wait(0)) {
            Ok("unplug " + box);
            Peer.reset();
            ASSERT_NO_FATAL_FAILURE(StartWithBox("plug " + box));
        }
        EXPECT_EQ(Peer->Request("\x03", kPatience), kPresent);
        AwaitReading(box);
        Ok("ring " + box + " 13900139000");
        EXPECT_EQ(Next(), "\x01"
                          "13900139000");
    }

    // Copies of the program for cases that need settings files beside it.
    TProgramCopies Copies;

private:
    static std::string Name(const std::string& plugCommand) {
        const std::size_t from = plugCommand.find(' ') + 1;
        return plugCommand.substr(from, plugCommand.find(' ', from) - from);
    }
};

// The mailbox's bytes written as they stand, under its mutex, the way any CRM could, and
// announced with the mailbox's message as coming from the peer's window.
class TRawSlot {
public:
    explicit TRawSlot(const TCrmPeer& peer)
        : FPeer(peer), FMapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, kCrmMailboxName)),
          FView(FMapping ? static_cast<char*>(MapViewOfFile(FMapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr),
          FMutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, (std::string(kCrmMailboxName) + ".Mtx").c_str())),
          FMessage(RegisterWindowMessageA((std::string(kCrmMailboxName) + "Synch-Now").c_str())) {}
    ~TRawSlot() {
        if (FMutex) CloseHandle(FMutex);
        if (FView) UnmapViewOfFile(FView);
        if (FMapping) CloseHandle(FMapping);
    }
    TRawSlot(const TRawSlot&) = delete;
    TRawSlot& operator=(const TRawSlot&) = delete;

    // Writes bytes at offset at, and announces them to target: every top-level window, as
    // the CRM does, or one window.
    void Write(const std::string& bytes, std::size_t at = 0, HWND target = HWND_BROADCAST) {
        ASSERT_NO_FATAL_FAILURE(Put(bytes, at));
        Announce(target);
    }
    // The two halves of a write, for notices that come late.
    void Put(const std::string& bytes, std::size_t at = 0) {
        ASSERT_TRUE(FView && FMutex);
        ASSERT_EQ(WaitForSingleObject(FMutex, kPatience), WAIT_OBJECT_0);
        bytes.copy(FView + at, bytes.size());
        ReleaseMutex(FMutex);
    }
    void Announce(HWND target = HWND_BROADCAST) {
        PostMessageA(target, FMessage, reinterpret_cast<WPARAM>(FPeer.Window()), 0);
    }

private:
    const TCrmPeer& FPeer;
    HANDLE FMapping;
    char* FView;
    HANDLE FMutex;
    UINT FMessage;
};

// The box says the start of a caller line, drops off the bus for a moment (drop: boxsim's
// command, with or without a device notice), and after the monitor has opened it anew says
// the rest: "88" and the line end. The start went to handles that are dead now, so nothing
// of it may join what follows.
void DropInTheMiddleOfALine(FaultMatrix& t, const std::string& drop) {
    ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
    t.SayWithoutEnd("box1", "ATCID1391");
    t.AwaitAllRead("box1");
    t.Ok(drop);
    t.AwaitReading("box1");
    t.Ok("say box1 88");
    t.Ok("ring box1 13800138000");
    EXPECT_EQ(t.NextRecord(), "\x01"
                              "13800138000")
        << "the half line before the drop was joined to the rest";
}

const TFaultCase kFaults[] = {
    {"UnplugAfterTheDialWasSent",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 silent"));
         t.RequestDial("0123");
         t.AwaitCommand("box1", "ATD0123");
         t.Ok("unplug box1");
         t.ExpectGone();
         t.Ok("plug box2");
         t.ExpectPresentAfterGone();
         t.AwaitReading("box2");
         t.RequestDial("456");  // not refused as busy: the gone box's dial ended with it
         EXPECT_EQ(t.Next(), kDialDone);
         EXPECT_THAT(t.Log("box2"), ElementsAre("ATD456"));
     },
     "box2"},
    {"UnplugBetweenTheOutsideLineAndTheNumber",
     [](FaultMatrix& t) {
         const auto program = t.Copies.Copy(BuiltProgram(CALLMONITOR_EXE));
         WriteWholeFile(program.parent_path() / "config.ini", "[TelConfig]\r\nOutlineNumber=0\r\n");
         // The silent box never confirms the outside line, so the number waits for it.
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 silent", false, program.wstring()));
         t.RequestDial("0123");
         t.AwaitCommand("box1", "ATD0");
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0"));
         t.Ok("unplug box1");
         t.ExpectGone();
         // The box put back gets neither the old number nor a refusal as busy: the next dial is its own.
         t.Ok("plug box1");
         t.ExpectPresentAfterGone();
         t.AwaitReading("box1");
         t.DialDone("456");
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0", "ATD456"));
     },
     "box1"},
    {"UnplugAfterTheDialWasConfirmedBeforeTheHangUp",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.DialDone("0123");
         // Answered after the confirmation was handled: the hang-up timer runs from before now.
         EXPECT_EQ(t.Peer->Request("\x03", kPatience), kPresent);
         const ULONGLONG hangUpDue = GetTickCount64() + kHangUpDelay + kClockStep;
         t.Ok("unplug box1");
         t.ExpectGone();
         t.Ok("plug box2");
         t.ExpectPresentAfterGone();
         // The gone box's hang-up must not reach the box that took its place. The monitor has
         // one hang-up timer and no other clock, so nothing it does could show that the delay
         // has passed without starting that timer anew: the test waits for the moment the
         // timer was due, then has two requests answered, for an idle monitor handles a due
         // timer before it waits again.
         if (const ULONGLONG now = GetTickCount64(); now < hangUpDue) Sleep(static_cast<DWORD>(hangUpDue - now));
         for (int request = 0; request < 2; ++request) EXPECT_EQ(t.Peer->Request("\x03", kPatience), kPresent);
         EXPECT_THAT(t.Log("box2"), IsEmpty());
     },
     "box2"},
    {"RefusedFeatureReports",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.Ok("fault box1 feature on");
         t.RequestDial("0123");
         // One record for each refused character of "ATD0123" CR LF; then the dial is over.
         for (int character = 0; character < 9; ++character) {
             const std::string record = t.Next();
             EXPECT_EQ(record.rfind("\x04"
                                    "WRITE ERROR: ",
                                    0),
                       0u)
                 << record;
             EXPECT_TRUE(record.ends_with(" (1F)")) << record;
         }
         EXPECT_THAT(t.Log("box1"), IsEmpty());
         t.Ok("fault box1 feature off");
         t.DialDone("0123");
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
     },
     "box1"},
    {"LineWithoutEndFor10000Characters",
     [](FaultMatrix& t) {
         // The box says 63 characters a report here, so that the run stays short.
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 length=64 buffer=1000"));
         std::string report = "report box1 04";
         for (int i = 0; i < 63; ++i) report += " 58";
         for (int said = 0; said < 10000; said += 63) t.Ok(report);
         t.AwaitAllRead("box1");
         // The call's line end ends the babble too: the call is not lost with it.
         t.Ok("ring box1 555");
         EXPECT_EQ(t.Next(), "\x01"
                             "555");
     },
     "box1"},
    {"FailingReads",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         // Each break kills the handles the monitor reads with; it opens them anew, and tells
         // the CRM of a break once at most, never once per attempt.
         for (int attempt = 0; attempt < 5; ++attempt) {
             t.Ok("fault box1 read");
             t.AwaitReading("box1");
         }
         t.Ok("ring box1 555");
         int readErrors = 0;
         std::string record = t.Next();
         for (; record.rfind("\x04"
                             "READ ERROR: ",
                             0) == 0;
              record = t.Next()) {
             EXPECT_TRUE(record.ends_with(" (48F)")) << "a broken handle's reads fail as a real box's: " << record;
             ++readErrors;
         }
         EXPECT_EQ(record, "\x01"
                           "555");
         EXPECT_LE(readErrors, 5);
     },
     "box1"},
    {"CrAndLfInOneReportFor100Lines",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 buffer=20000"));
         t.Ok("fault box1 crlf on");
         for (int line = 0; line < 100; ++line) t.Ok("ring box1 13800138000");
         t.Ok("fault box1 crlf off");
         t.AwaitAllRead("box1");
         // The 100 lines are the rest of lines whose end was lost: nothing of them joins the next call.
         t.Ok("ring box1 111");
         t.Ok("ring box1 222");
         EXPECT_EQ(t.Next(), "\x01"
                             "111");
         EXPECT_EQ(t.Next(), "\x01"
                             "222");
     },
     "box1"},
    {"CallBehindAReportWithBytesAfterItsLineEnd",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 length=16"));
         // One garbled 16-byte report: "ATCID123" CR LF "XYZ!~". Its line end is not a report
         // of its own, so it ends nothing, and the bytes after it are the rest of a lost line.
         t.Ok("report box1 04 41 54 43 49 44 31 32 33 0D 0A 58 59 5A 21 7E");
         t.Ok("ring box1 13512345678");
         EXPECT_EQ(t.Next(), "\x01"
                             "13512345678");
     },
     "box1"},
    {"BoxDropsOffTheBusInTheMiddleOfACallerLine", [](FaultMatrix& t) { DropInTheMiddleOfALine(t, "drop box1"); },
     "box1"},
    {"BoxDropsOffTheBusInTheMiddleOfACallerLineWithADeviceNotice",
     [](FaultMatrix& t) { DropInTheMiddleOfALine(t, "drop box1 notice"); }, "box1"},
    {"FeatureReportTheBoxTookButThatFailedDuringADial",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         // The "0" of "ATD0123" reaches the box, yet its sender hears of a timeout (121) or of
         // a refusal (31): sent again, the box would dial 00123.
         for (const auto& [error, code] : {std::pair{"121", " (79)"}, std::pair{"31", " (1F)"}}) {
             SCOPED_TRACE(error);
             t.Ok("clear box1");
             t.Ok(std::string("fault box1 unconfirmed 4 ") + error);
             t.RequestDial("0123");
             const std::string record = t.Next();
             EXPECT_EQ(record.rfind("\x04"
                                    "WRITE ERROR: ",
                                    0),
                       0u)
                 << record;
             EXPECT_TRUE(record.ends_with(code)) << record;
             t.AwaitCommand("box1", "ATD");
             EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
         }
     },
     "box1"},
    {"DialRequestWrittenJustBeforeARing",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         // The CRM has written a dial request, and its notice is still on its way when the box
         // reports a call: the monitor writes the caller's number into the slot first.
         TRawSlot slot(*t.Peer);
         ASSERT_NO_FATAL_FAILURE(slot.Put(std::string("\x05"
                                                      "0123",
                                                      6)));
         t.Ok("ring box1 13512345678");
         EXPECT_EQ(t.Next(), "\x01"
                             "13512345678");
         slot.Announce();
         EXPECT_EQ(t.Next(), kDialDone);
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
     },
     "box1"},
    {"FiftyQuickReplugsThenACallAndADial",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         for (int round = 0; round < 8; ++round) {
             for (int replug = 0; replug < 50; ++replug) {
                 t.Ok("unplug box1");
                 t.Ok("plug box1");
             }
             // Until the monitor has settled on the box: its answer to a query says so.
             const ULONGLONG deadline = GetTickCount64() + kPatience;
             while (t.Peer->Request("\x03", kPatience) != kPresent && GetTickCount64() < deadline) Sleep(50);
             t.AwaitReading("box1");
             while (t.Peer->WaitForRecord(200)) {
             }
             t.Ok("ring box1 555");
             ASSERT_EQ(t.Next(), "\x01"
                                 "555")
                 << "round " << round;
             t.Ok("clear box1");
             t.RequestDial("0123");
             std::string answer = t.Next();
             if (answer == kBusy) {
                 // The hang-up of an earlier round's dial was on its way: the box answers it,
                 // and then the monitor dials. A hang-up whose answer a re-plug lost would leave
                 // it busy for good.
                 answer = t.Next();
                 if (answer == kHungUp) {
                     t.Ok("clear box1");
                     t.RequestDial("0123");
                     answer = t.Next();
                 }
             }
             ASSERT_EQ(answer, kDialDone) << "round " << round;
             EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
         }
     },
     "box1"},
    {"SecondBoxPluggedAndPulledDuringACall",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.SayWithoutEnd("box1", "ATCID555");
         t.Ok("plug box2");
         t.AwaitSeen("box2");
         t.Ok("unplug box2");
         // Until the monitor has scanned again: box2's node is gone from the system.
         t.Ok("plug box3");
         t.AwaitSeen("box3");
         t.EndLine("box1");
         EXPECT_EQ(t.Next(), "\x01"
                             "555")
             << "the free boxes coming and going are not the CRM's business";
         EXPECT_TRUE(WaitUntil([&t] { return t.Boxes.Status("box3").openHandles == 0; }));
         t.Ok("unplug box3");
     },
     "box1"},
    {"CrmFloodOf10000Requests",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         // As fast as they can be written, each announced to the monitor's mailbox window
         // alone (a broadcast to every window would only make the run longer): state queries,
         // each answered, and records of a kind the monitor leaves alone.
         const std::vector<HWND> mailbox = t.Program->Windows(L"TFileMapWindow");
         ASSERT_EQ(mailbox.size(), 1u);
         TRawSlot slot(*t.Peer);
         for (int request = 0; request < 10000; ++request) {
             ASSERT_NO_FATAL_FAILURE(slot.Write(request % 2 ? std::string("\x03", 2)
                                                            : std::string("\x07"
                                                                          "flood",
                                                                          7),
                                                0, mailbox[0]));
             while (t.Peer->WaitForRecord(0)) {
             }
         }
         while (t.Peer->WaitForRecord(1000)) {
         }
         EXPECT_THAT(t.Log("box1"), IsEmpty());
     },
     "box1"},
    {"CrmDiesHoldingTheMutex",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         const TRunResult crm = RunProgram(BuiltProgram(MISBEHAVING_CRM_EXE), {L"die", L""});
         ASSERT_EQ(crm.ExitCode, 0u) << "the mutex was not taken";
         // The monitor's next write takes the abandoned mutex and leaves it free.
         t.Ok("ring box1 555");
         EXPECT_EQ(t.Next(), "\x01"
                             "555");
         t.DialDone("0123");
     },
     "box1"},
    {"MappingOf64BytesMadeBeforeTheMonitor",
     [](FaultMatrix& t) {
         HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, kCrmMailboxName);
         ASSERT_NE(small, nullptr);
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 buffer=1000", true));
         CloseHandle(small);  // the monitor's own handle keeps it
         // A record longer than the mapping is written whole where the view has room for it
         // (a page, on Windows), or not at all; never cut, and never past the view.
         const std::string longNumber(200, '7');
         t.Ok("ring box1 " + longNumber);
         t.Ok("ring box1 555");
         std::string record = t.Next();
         if (record == "\x01" + longNumber) record = t.Next();
         EXPECT_EQ(record, "\x01"
                           "555");
     },
     "box1"},
    {"SlotWithoutAnyNul",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         // A dial request that fills the whole slot, over a slot whose last byte held an "A".
         TRawSlot slot(*t.Peer);
         ASSERT_NO_FATAL_FAILURE(slot.Write("A", kCrmMailboxSize - 1));
         ASSERT_NO_FATAL_FAILURE(slot.Write("\x05" + std::string(kCrmMailboxSize - 2, '1')));
         // The query after it is answered after it was handled.
         EXPECT_EQ(t.Peer->Request("\x03", kPatience), kPresent);
         EXPECT_THAT(t.Log("box1"), IsEmpty()) << "dialled from bytes the request did not hold";
     },
     "box1"},
    {"QueryNoticedAfterTheCrmWroteADialOverIt",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 silent"));
         // The CRM asks for the state and then for a dial before the monitor has got to the
         // first notice: both notices find the dial request in the slot.
         TRawSlot slot(*t.Peer);
         ASSERT_NO_FATAL_FAILURE(slot.Put(std::string("\x03", 2)));
         ASSERT_NO_FATAL_FAILURE(slot.Put(std::string("\x05"
                                                      "0123",
                                                      6)));
         slot.Announce();
         slot.Announce();
         t.AwaitCommand("box1", "ATD0123");
         t.Ok("say box1 ATDOK");
         EXPECT_EQ(t.Next(), kDialDone) << "the dial was handled once, so it was not refused as busy";
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
     },
     "box1"},
    {"ControlBytesInADialText",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         for (const char* request : {"\x05"
                                     "123\r\nATH",
                                     "\x05"
                                     "12\x01"
                                     "3",
                                     "\x05"
                                     "\t55"}) {
             t.Peer->Send(request);
             EXPECT_EQ(t.Next(), kInvalidNumber) << request + 1;
         }
         EXPECT_THAT(t.Log("box1"), IsEmpty());
     },
     "box1"},
    {"BoxHeldByAnotherProgramUntilItLetsGo",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartMonitor());
         // A vendor tool has the box from the moment it is plugged in, sharing it with nobody,
         // and lets go later with no notice of the system.
         t.Ok("plug box1 held");
         // The box comes, and its reader's open fails. A notice handled late finds the slot
         // holding the later record.
         std::string record = t.Next();
         const bool heardPresent = record == kPresent;
         if (heardPresent) record = t.Next();
         EXPECT_EQ(record.rfind("\x04"
                                "READ ERROR: ",
                                0),
                   0u)
             << record;
         EXPECT_TRUE(record.ends_with(" (20)")) << "a sharing violation: " << record;
         if (!heardPresent) {
             EXPECT_EQ(t.Next(), record);
         }
         t.RequestDial("0123");
         EXPECT_EQ(t.Next(), kBusy) << "a READ ERROR for the reader's next try";
         EXPECT_THAT(t.Log("box1"), IsEmpty());
         // The reader tries again each second, and each failed open is news no more. Such an
         // open ends in Wine's sharing check and reaches nothing boxsim could count, so the
         // box stays held for three of the reader's tries.
         const ULONGLONG letGo = GetTickCount64() + 3 * kReadRetry + kClockStep;
         while (GetTickCount64() < letGo) {
             if (const auto late = t.Peer->WaitForRecord(static_cast<DWORD>(letGo - GetTickCount64()))) {
                 ADD_FAILURE() << "while the box was held: " << *late;
             }
         }
         t.Ok("release box1");
         t.AwaitReading("box1");
         t.Ok("ring box1 13800138000");
         EXPECT_EQ(t.Next(), "\x01"
                             "13800138000");
         t.DialDone("0123");
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
     },
     "box1"},
    {"MonitorClosedDuringADial",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1 silent"));
         t.RequestDial("0123");
         t.AwaitCommand("box1", "ATD0123");
         ASSERT_TRUE(t.CloseMonitor());
         EXPECT_EQ(t.Program->ExitCode(), 0u);
         EXPECT_EQ(t.Next(), kAbsent);
         EXPECT_FALSE(t.Peer->WaitForRecord(0).has_value()) << "a record after the no-box record";
         EXPECT_TRUE(WaitUntil([&t] { return t.Boxes.Status("box1").openHandles == 0; })) << "the box was let go";
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
     },
     "box1"},
    // The CRM's misbehaviours with the mailbox itself, through a CRM of the tests' own.
    {"DialRequestLeftWhileNoMonitorRan",
     [](FaultMatrix& t) {
         TChildProcess crm(BuiltProgram(MISBEHAVING_CRM_EXE), {L"leave", L"05 38 38 37 37 36 36 35 35"}, true);
         ASSERT_EQ(crm.ReadLine(kPatience), "ready");
         // The monitor's first record replaces the request, and the CRM's next notice finds none.
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1", true));
         TRawSlot(*t.Peer).Announce();
         EXPECT_EQ(t.Peer->Request("\x03", kPatience), kPresent);
         EXPECT_THAT(t.Log("box1"), IsEmpty()) << "dialled a number asked for before the monitor ran";
     },
     "box1"},
    {"CrmEndsHalfWayThroughADialRequest",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.Ok("ring box1 13800138000");
         EXPECT_EQ(t.Next(), "\x01"
                             "13800138000");
         // Five bytes of a dial request over the caller record: "05 38 38 37 37" and "138000"
         // with its NUL look like a request for "8877138000" that nobody made.
         const TRunResult crm = RunProgram(BuiltProgram(MISBEHAVING_CRM_EXE), {L"die", L"05 38 38 37 37"});
         ASSERT_EQ(crm.ExitCode, 0u) << "the mutex was not taken";
         TRawSlot(*t.Peer).Announce();
         EXPECT_EQ(t.Peer->Request("\x03", kPatience), kPresent);
         EXPECT_THAT(t.Log("box1"), IsEmpty()) << "dialled half of one record and half of another";
     },
     "box1"},
    {"CrmHoldsTheMutexFor15Seconds",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         const std::vector<HWND> main = t.Program->Windows(kMainWindowClass);
         ASSERT_EQ(main.size(), 1u);
         constexpr DWORD kHold = 15000;
         TChildProcess crm(BuiltProgram(MISBEHAVING_CRM_EXE), {L"hold", std::to_wstring(kHold)}, true);
         ASSERT_EQ(crm.ReadLine(kPatience), "held");
         const ULONGLONG holdEnds = GetTickCount64() + kHold;
         t.Ok("ring box1 13800138000");
         // All through the hold the main window answers within a second; the call reaches the
         // CRM once the mutex is free, not before.
         int answered = 0;
         std::optional<std::string> heard;
         while (!heard && GetTickCount64() < holdEnds + kPatience) {
             DWORD_PTR result = 0;
             if (SendMessageTimeoutW(main[0], WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0) ++answered;
             else ADD_FAILURE() << "the main window did not answer within 1 s";
             heard = t.Peer->WaitForRecord(1000);
         }
         EXPECT_GE(GetTickCount64() + kClockStep, holdEnds) << "written while the CRM held the mutex";
         EXPECT_GE(answered, 10);
         EXPECT_EQ(heard.value_or("(none)"), "\x01"
                                             "13800138000")
             << "the call that came during the hold";
         EXPECT_TRUE(crm.Wait(kPatience));
         EXPECT_EQ(crm.ExitCode(), 0u);
     },
     "box1"},
    {"MonitorClosedWhileTheCrmHoldsTheMutex",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         TChildProcess crm(BuiltProgram(MISBEHAVING_CRM_EXE), {L"hold", L"15000"}, true);
         ASSERT_EQ(crm.ReadLine(kPatience), "held");
         // Its last record waits a few seconds at most; then the program ends all the same.
         for (HWND window : t.Program->Windows(kMainWindowClass)) PostMessageW(window, WM_CLOSE, 0, 0);
         EXPECT_TRUE(t.Program->Wait(10000)) << "the close waited for the CRM";
         EXPECT_FALSE(crm.Wait(0)) << "the hold ended first: the test shows nothing";
         EXPECT_EQ(t.Program->ExitCode(), 0u);
         crm.Stop();  // the monitor started again finds the mutex abandoned, and serves
     },
     "box1"},
    // A box that loses a command or its answer: the wait for it ends, the CRM hears so, and
    // the next request is served.
    {"DialThatTheBoxDoesNotAnswer",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.Ok("fault box1 noanswer ATD on");
         t.RequestDial("0123");
         t.AwaitCommand("box1", "ATD0123");
         t.RequestDial("456");
         EXPECT_EQ(t.Next(), kBusy) << "the first dial still waits for its answer";
         EXPECT_EQ(t.Peer->WaitForRecord(kDialReplyWaitMs + kPatience).value_or("(none)"), kNoAnswer);
         t.Ok("fault box1 noanswer ATD off");
         t.DialDone("789");
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123", "ATD789"));
     },
     "box1"},
    {"HangUpThatTheBoxDoesNotAnswer",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.Ok("fault box1 noanswer ATH on");
         t.DialDone("0123");
         EXPECT_EQ(t.Peer->WaitForRecord(kHangUpDelay + kQuickReplyWaitMs + kPatience).value_or("(none)"), kNoAnswer);
         t.Ok("fault box1 noanswer ATH off");
         t.DialDone("456");
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123", "ATH", "ATD456"));
     },
     "box1"},
    {"HangUpDueWhileAnotherProgramHoldsTheBox",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.DialDone("0123");
         // A vendor tool takes the box between the dial and its hang-up: the monitor's read
         // handle breaks, and its next open is refused.
         t.Ok("hold box1");
         t.Ok("fault box1 read");
         std::string record = t.Peer->WaitForRecord(kHangUpDelay + kPatience).value_or("(none)");
         while (record.rfind("\x04"
                             "READ ERROR: ",
                             0) == 0)
             record = t.Peer->WaitForRecord(kHangUpDelay + kPatience).value_or("(none)");
         EXPECT_EQ(record, kNoAnswer);
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123")) << "a hang-up went to a box whose answer is not read";
         t.Ok("release box1");
         t.AwaitReading("box1");
         t.DialDone("456");
     },
     "box1"},
    // Another program holds a mutex of the monitor's single-instance name, a common one.
    {"AnotherProgramsMutexNamedSingleApp",
     [](FaultMatrix& t) {
         // Held until the case ends, however it ends: the later cases' monitors must not meet it.
         const std::unique_ptr<void, decltype(&CloseHandle)> foreign(CreateMutexA(nullptr, TRUE, "SingleApp"),
                                                                     &CloseHandle);
         ASSERT_NE(foreign, nullptr);
         ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another monitor runs";
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.DialDone("0123");
     },
     "box1"},
    // The system sleeps and wakes up; the box stays plugged, but every handle opened on it
    // before dies on the way, with no device notice.
    {"SleepThatKillsTheHandlesOfABoxThatStaysPlugged",
     [](FaultMatrix& t) {
         ASSERT_NO_FATAL_FAILURE(t.StartWithBox("plug box1"));
         t.Ok("resume box1");
         // What Windows tells every top-level window after a sleep: the automatic resume, and
         // the resume a person started.
         for (const WPARAM event : {WPARAM{PBT_APMRESUMEAUTOMATIC}, WPARAM{PBT_APMRESUMESUSPEND}})
             for (const HWND window : t.Program->Windows(kMainWindowClass))
                 SendMessageTimeoutW(window, WM_POWERBROADCAST, event, 0, SMTO_NORMAL, kPatience, nullptr);
         t.AwaitReading("box1");
         t.Ok("ring box1 13800138000");
         EXPECT_EQ(t.Next(), "\x01"
                             "13800138000");
         t.DialDone("0123");
         EXPECT_THAT(t.Log("box1"), ElementsAre("ATD0123"));
     },
     "box1"},
};

TEST_P(FaultMatrix, LeavesTheMonitorServing) {
    ASSERT_NO_FATAL_FAILURE(GetParam().Play(*this));
    StillServes(GetParam().ServingBox);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kFaults), CaseName{});

}  // namespace
