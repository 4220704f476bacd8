// boxsim's devices as a Windows program sees them through SetupAPI, CreateFileA, HID.dll,
// overlapped reads and the device-change broadcast.
#include <windows.h>
#include <dbt.h>
#include <setupapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BoxsimClient.h"
#include "ChildProcess.h"
#include "Emulator.h"
#include "WaitUntil.h"
#include "WinHandle.h"
#include "common/win32/TickCount64.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// SetupAPI needs the HID interface class twice, to build the device list and to walk it.
constexpr GUID HidInterfaceGuid = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Filled by HidP_GetCaps through a pointer, so order and sizes must stay those of HIDP_CAPS. The
// tests read just the lengths, but without the two arrays the call would write past the end.
struct HidCaps {
    USHORT Usage, UsagePage, InputReportByteLength, OutputReportByteLength, FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT Rest[10];
};
// Has the layout of HIDD_ATTRIBUTES. The caller sets Size before the call, which is why the tests
// initialise it with sizeof.
struct HidAttributes {
    ULONG Size;
    USHORT VendorID, ProductID, VersionNumber;
};

// The system's HID.dll, by full path, as the program loads it.
struct HidDll {
    HidDll() {
        char path[MAX_PATH];
        GetSystemDirectoryA(path, MAX_PATH);
        module = LoadLibraryA((std::string(path) + "\\hid.dll").c_str());
        Resolve("HidD_GetAttributes", GetAttributes);
        Resolve("HidD_GetPreparsedData", GetPreparsedData);
        Resolve("HidD_FreePreparsedData", FreePreparsedData);
        Resolve("HidP_GetCaps", GetCaps);
        Resolve("HidD_SetFeature", SetFeature);
    }
    // The function pointers die with the module, so nothing may call through them once this object
    // is gone.
    ~HidDll() { FreeLibrary(module); }
    // The function type is taken from the member being filled, so one template serves all five
    // signatures. A name the DLL lacks leaves a null pointer.
    template <typename F>
    void Resolve(const char* name, F& f) {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    HMODULE module;
    BOOLEAN(WINAPI* GetAttributes)(HANDLE, HidAttributes*) = nullptr;
    BOOLEAN(WINAPI* GetPreparsedData)(HANDLE, void**) = nullptr;
    BOOLEAN(WINAPI* FreePreparsedData)(void*) = nullptr;
    LONG(WINAPI* GetCaps)(void*, HidCaps*) = nullptr;
    BOOLEAN(WINAPI* SetFeature)(HANDLE, void*, ULONG) = nullptr;
};

// Paths of the HID interfaces present now, in the letter case SetupAPI gives. The list covers the
// whole system, so it can hold Wine's own devices and those of other tests; an empty one can also
// mean that SetupAPI gave no set.
std::vector<std::string> PresentHidPaths() {
    std::vector<std::string> paths;
    HDEVINFO set = SetupDiGetClassDevsA(&HidInterfaceGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &HidInterfaceGuid, i, &data); ++i) {
        DWORD needed = 0;
        // This first call has no buffer and is expected to fail; it is made for the size it puts
        // in needed.
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &needed, nullptr);
        // The added structure size keeps the block big enough for the fixed part even if needed
        // stays 0.
        std::vector<char> block(needed + sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        // SetupAPI wants the size of the fixed structure here, not that of the block with the
        // path.
        detail->cbSize = sizeof *detail;
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, static_cast<DWORD>(block.size()), nullptr, nullptr)) {
            paths.emplace_back(detail->DevicePath);
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// Shares reading and writing, so one test can hold several handles to a device. An access of 0
// opens it for identifying it. Tests read GetLastError right after a failed open, so no other
// system call may be added behind CreateFileA here.
WinHandle Open(const std::string& path, DWORD access, DWORD flags = 0) {
    return WinHandle(
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
}

// ReadFileEx demands a completion routine. The result is read from the OVERLAPPED afterwards, so
// all this one has to do is run, which ends the alertable sleep.
void WINAPI NothingToDo(DWORD, DWORD, OVERLAPPED*) {}

// Reads input reports the way the program does: ReadFileEx, then alertable waits.
class ReportReader {
public:
    // The length is the size of the read buffer, id byte included: 9 for a plain box. ReadFileEx
    // needs the handle to be opened as overlapped.
    ReportReader(const std::string& path, DWORD length)
        : handle_(Open(path, GENERIC_READ, FILE_FLAG_OVERLAPPED)), buffer_(length) {}
    bool Opened() const { return handle_.Valid(); }

    // The next report; empty when none comes in time or the read fails (error in LastError).
    std::optional<std::vector<unsigned char>> Next(DWORD timeoutMs = kPatience) {
        // Clears the state of the previous read. Buffer and OVERLAPPED are shared by all reads of
        // this object, so one read must be over before the next begins.
        overlapped_ = OVERLAPPED{};
        if (!ReadFileEx(handle_.Get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &overlapped_, NothingToDo)) {
            error_ = GetLastError();
            return std::nullopt;
        }
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        // The routine runs in an alertable wait of the thread that started the read, so both
        // belong in one method. Sleeping in slices of 100 ms lets the deadline be checked in
        // between.
        while (SleepEx(100, TRUE) != WAIT_IO_COMPLETION) {
            if (GetTickCount64() > end) {
                CancelIo(handle_.Get());
                // Gives the cancelled read's routine its chance to run now; left in the queue, it
                // would end the wait of a later read too early.
                SleepEx(0, TRUE);
                error_ = WAIT_TIMEOUT;
                return std::nullopt;
            }
        }
        DWORD got = 0;
        // The read is over, so there is nothing to wait for. One that started and then failed, as
        // when the box is pulled, shows its error here and not at ReadFileEx.
        if (!GetOverlappedResult(handle_.Get(), &overlapped_, &got, FALSE)) {
            error_ = GetLastError();
            return std::nullopt;
        }
        return std::vector<unsigned char>(buffer_.begin(), buffer_.begin() + got);
    }

    // The characters of the reports up to and including the LF report.
    std::string Line() {
        // Byte 0 of a report is its id and zeros are padding, so neither joins the text: "ATHOK"
        // with CR and LF is gathered from seven reports. If a read fails or times out first, what
        // came so far is returned, and the caller's comparison shows the missing end.
        std::string text;
        while (auto report = Next()) {
            for (std::size_t i = 1; i < report->size(); ++i) {
                if ((*report)[i] != 0) text += static_cast<char>((*report)[i]);
            }
            if (!text.empty() && text.back() == '\n') break;
        }
        return text;
    }
    // Tells why the last failing Next failed; a later success does not reset it.
    DWORD Error() const { return error_; }

private:
    WinHandle handle_;
    std::vector<unsigned char> buffer_;
    OVERLAPPED overlapped_{};
    DWORD error_ = 0;
};

// Gives each test an emulator server of its own, named like raw1234-1 from the process id and a
// counter, and the system's HID.dll to look at it with. A test usually plugs a device, opens its
// path, waits until the emulator counts the handle, and then compares what the commands say with
// what the handle sees.
class Boxsim : public ::testing::Test {
protected:
    Boxsim()
        : server("raw" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++servers)), emulator(server) {
        // The lock allows for lines told on another thread than the test's. Told hands out a copy,
        // so a test can search it while more lines come.
        emulator.Observe([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(toldLock);
            told.push_back(line);
        });
    }
    std::vector<std::string> Told() {
        std::lock_guard<std::mutex> lock(toldLock);
        return told;
    }
    // This lock and the list stand before the emulator, so they are destroyed after it and its
    // observer never finds them gone.
    std::mutex toldLock;
    std::vector<std::string> told;
    static inline int servers = 0;

    // Returns the path as the emulator wrote it, letter case included, because tests compare it
    // with SetupAPI's for equality.
    std::string Plug(const std::string& arguments) {
        const std::string reply = emulator.Execute("plug " + arguments);
        EXPECT_EQ(reply.rfind("ok \\\\?\\", 0), 0u) << reply;
        return reply.substr(3);
    }
    // Reports go to the handles open when they are said: wait until the emulator has
    // taken the handles the test opened.
    void AwaitOpenHandles(const std::string& name, int count) {
        std::string line = "open-handles ";  // not "..." + to_string: GCC 12 for 32-bit warns falsely of it
        line += std::to_string(count);
        AwaitStatusLine(name, line);
    }
    // Until "status NAME" shows the line, e.g. "reading-handles 1".
    void AwaitStatusLine(const std::string& name, const std::string& line) {
        const std::string status = "status " + name;
        std::string shown;
        // The line is searched with a newline on each side, so "open-handles 1" does not match
        // "open-handles 12". The last status is kept to be printed when the wait fails.
        EXPECT_TRUE(WaitUntil([&] {
            return (shown = emulator.Execute(status)).find("\n" + line + "\n") != std::string::npos;
        })) << shown;
    }
    // For commands whose whole reply is "ok"; those that answer with more go to the emulator
    // directly.
    void Ok(const std::string& command) { EXPECT_EQ(emulator.Execute(command), "ok") << command; }
    // Sends one feature report per character, id 6 first. SetFeature stands left of the &&, so the
    // remaining characters are still sent after one has failed.
    bool SendCommand(HANDLE handle, const std::string& text) {
        bool all = true;
        for (char c : text) {
            unsigned char report[2] = {6, static_cast<unsigned char>(c)};
            all = hid.SetFeature(handle, report, sizeof report) && all;
        }
        return all;
    }

    HidDll hid;
    // Has to stay ahead of the emulator, which is constructed from it.
    const std::string server;
    Emulator emulator;
};

TEST_F(Boxsim, SetupApiListsTheBoxAmongOtherDevicesWithItsPath) {
    const std::string box = Plug("box");
    const std::string mouse = Plug("mouse 046D C077");
    const std::string pad = Plug("pad 0C70 0001");
    EXPECT_THAT(box, HasSubstr("hid#vid_0c70&pid_0000#"));
    const auto paths = PresentHidPaths();
    for (const std::string& path : {box, mouse, pad}) {
        // Other devices may be in the list, so the test counts its own paths; exactly one also
        // rules out a device listed twice.
        EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1) << path;
    }
}

TEST_F(Boxsim, HidDllIdentifiesEachDeviceWithItsIdsAndReportLengths) {
    struct Case {
        const char* plug;
        USHORT vendor, product, version, inputLength;
    };
    // A plug with just a name gives 0C70:0000, version 0100 and reports of 9 bytes; ids and
    // options after the name replace these.
    for (const Case& c : {Case{"box", 0x0C70, 0x0000, 0x0100, 9},
                          Case{"keys 046D C31C version=0210 length=64", 0x046D, 0xC31C, 0x0210, 64},
                          Case{"tiny 1234 ABCD length=2", 0x1234, 0xABCD, 0x0100, 2}}) {
        SCOPED_TRACE(c.plug);
        const std::string path = Plug(c.plug);
        WinHandle handle = Open(path, GENERIC_READ | GENERIC_WRITE);
        ASSERT_TRUE(handle.Valid()) << GetLastError();
        HidAttributes attributes{sizeof attributes, 0, 0, 0};
        ASSERT_TRUE(hid.GetAttributes(handle.Get(), &attributes));
        EXPECT_EQ(attributes.VendorID, c.vendor);
        EXPECT_EQ(attributes.ProductID, c.product);
        EXPECT_EQ(attributes.VersionNumber, c.version);
        void* parsed = nullptr;
        ASSERT_TRUE(hid.GetPreparsedData(handle.Get(), &parsed));
        HidCaps caps{};
        EXPECT_EQ(hid.GetCaps(parsed, &caps), 0x00110000);  // HIDP_STATUS_SUCCESS
        EXPECT_EQ(caps.InputReportByteLength, c.inputLength);
        // The id and one character, whatever the length of the input reports.
        EXPECT_EQ(caps.FeatureReportByteLength, 2);
        EXPECT_TRUE(hid.FreePreparsedData(parsed));
    }
}

TEST_F(Boxsim, WinesOwnDevicesStillIdentifyThroughTheStandIn) {
    // Devices without this vendor id are passed over, so a system that lists none of them passes
    // without a check.
    for (const std::string& path : PresentHidPaths()) {
        if (path.find("vid_845e") == std::string::npos) continue;
        WinHandle handle = Open(path, GENERIC_READ | GENERIC_WRITE);
        // Identifying a device needs no access, so one that refuses reading and writing is opened
        // again without asking for any.
        if (!handle.Valid()) handle = Open(path, 0);
        ASSERT_TRUE(handle.Valid()) << path;
        HidAttributes attributes{sizeof attributes, 0, 0, 0};
        EXPECT_TRUE(hid.GetAttributes(handle.Get(), &attributes)) << path;
        EXPECT_EQ(attributes.VendorID, 0x845E);
    }
}

TEST_F(Boxsim, FeatureReportsArriveInOrderAndTheBoxAnswersByItsType) {
    struct Case {
        const char* type;
        const char* command;
        const char* answer;  // "" when the box stays silent
    };
    int n = 0;
    for (const Case& c :
         {Case{"II", "ATD0123\r\n", "ATDOK"}, Case{"III", "ATH\r\n", "ATHOK"}, Case{"II", "ATS\r\n", "ATSOK"},
          Case{"II", "ATE\r\n", "ATEOK"}, Case{"I", "ATH\r\n", "ATWRON"}, Case{"silent", "ATH\r\n", ""}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.command);
        const std::string name = "box" + std::to_string(n++);
        const std::string path = Plug(name + " " + c.type);
        ReportReader reader(path, 9);
        ASSERT_TRUE(reader.Opened());
        WinHandle general = Open(path, GENERIC_READ | GENERIC_WRITE);
        // Two handles, the reader's and the general one. The answer would miss a reader that the
        // emulator had not yet taken.
        AwaitOpenHandles(name, 2);
        ASSERT_TRUE(SendCommand(general.Get(), c.command));
        const std::string command = c.command;
        // The log leaves out the line end, so two characters are cut: "ATD0123" remains of the
        // nine sent.
        EXPECT_EQ(emulator.Execute("log " + name), "ok\n" + command.substr(0, command.size() - 2));
        if (*c.answer) {
            EXPECT_EQ(reader.Line(), std::string(c.answer) + "\r\n");
        } else {
            // Silence is shown without waiting for it: a marker is said afterwards, and any answer
            // to the command would stand before it in the reader's line.
            Ok("say " + name + " MARK");
            EXPECT_EQ(reader.Line(), "MARK\r\n") << "a silent box said nothing before";
        }
    }
    const std::string reply = emulator.Execute("features box1");
    // The five reports of "ATH" with CR and LF, each the id 06 and one character in hex.
    EXPECT_EQ(reply, "ok\n06 41\n06 54\n06 48\n06 0D\n06 0A");
    const auto lines = Told();
    EXPECT_THAT(lines, ::testing::Contains("box0 <- ATD0123"));
    EXPECT_THAT(lines, ::testing::Contains("box1 -> ATHOK"));
    EXPECT_THAT(lines, ::testing::Contains("box4 -> ATWRON"));
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains("box5 -> ATWRON"))) << "the silent box";
}

TEST_F(Boxsim, OverlappedReadsGetTheRingOneCharacterPerPaddedReport) {
    const std::string path = Plug("box");
    ReportReader reader(path, 9);
    ASSERT_TRUE(reader.Opened());
    AwaitOpenHandles("box", 1);
    Ok("ring box 0123");
    std::string text;
    for (char expected : std::string("ATCID0123\r\n")) {
        auto report = reader.Next();
        ASSERT_TRUE(report) << reader.Error();
        // The id 4, one character, and seven zeros up to the report length of 9.
        EXPECT_THAT(*report, ElementsAre(4, static_cast<unsigned char>(expected), 0, 0, 0, 0, 0, 0, 0));
    }
    // This command sets the bytes itself, the id first, so it can send two data bytes under
    // another id; the padding is still added.
    Ok("report box 03 41 42");
    auto raw = reader.Next();
    ASSERT_TRUE(raw);
    EXPECT_THAT(*raw, ElementsAre(3, 0x41, 0x42, 0, 0, 0, 0, 0, 0));
}

// Longer than the 32 reports that a HID driver buffers per handle: a reader that keeps
// reading gets all of it, as from a real box, which says one report per poll.
TEST_F(Boxsim, ALineLongerThanADriversBufferArrivesWhole) {
    const std::string path = Plug("box");
    ReportReader reader(path, 9);
    ASSERT_TRUE(reader.Opened());
    AwaitOpenHandles("box", 1);
    // With ATCID before them and CR LF behind, 60 digits make 67 reports, more than two such
    // buffers hold.
    const std::string number(60, '7');
    Ok("ring box " + number);
    EXPECT_EQ(reader.Line(), "ATCID" + number + "\r\n");
}

TEST_F(Boxsim, FaultsChangeWhatTheProgramSees) {
    const std::string path = Plug("box");
    ReportReader reader(path, 9);
    WinHandle general = Open(path, GENERIC_READ | GENERIC_WRITE);
    AwaitOpenHandles("box", 2);

    // Each fault is switched off before the next kind is tried, so that a step shows the effect of
    // one alone.
    Ok("fault box crlf on");
    Ok("say box OK");
    // Takes the reports of O and K, so that the third one read is the line end.
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    auto together = reader.Next();
    ASSERT_TRUE(together);
    // Without the fault, CR and LF come in a report each; here one report holds both.
    EXPECT_THAT(*together, ElementsAre(4, '\r', '\n', 0, 0, 0, 0, 0, 0));
    Ok("fault box crlf off");

    Ok("fault box garble on");
    ASSERT_TRUE(SendCommand(general.Get(), "ATH\r\n"));
    // The command is still understood, and its answer comes in lower case.
    EXPECT_EQ(reader.Line(), "athok\r\n");
    Ok("fault box garble off");

    // Naming a command silences the answer to that one; without a name, as further down, no
    // command is answered.
    Ok("fault box noanswer ATD on");
    ASSERT_TRUE(SendCommand(general.Get(), "ATD1\r\n"));
    ASSERT_TRUE(SendCommand(general.Get(), "ATH\r\n"));
    EXPECT_EQ(reader.Line(), "ATHOK\r\n") << "the dial took no answer, the hang-up one";
    Ok("fault box noanswer on");
    ASSERT_TRUE(SendCommand(general.Get(), "ATH\r\n"));
    Ok("fault box noanswer ATD off");
    Ok("fault box noanswer off");
    // Had the ATH sent in the silent phase been answered after all, its ATHOK would come before
    // this ATDOK.
    ASSERT_TRUE(SendCommand(general.Get(), "ATD2\r\n"));
    EXPECT_EQ(reader.Line(), "ATDOK\r\n") << "answered again, and nothing in between";

    Ok("fault box feature on");
    unsigned char report[2] = {6, 'A'};
    EXPECT_FALSE(hid.SetFeature(general.Get(), report, sizeof report));
    // The caller sees an ordinary device error, while the handle stays usable: the same report
    // passes once the fault is off.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    Ok("fault box feature off");
    EXPECT_TRUE(hid.SetFeature(general.Get(), report, sizeof report));

    Ok("fault box identify on");
    HidAttributes attributes{sizeof attributes, 0, 0, 0};
    EXPECT_FALSE(hid.GetAttributes(general.Get(), &attributes));
    Ok("fault box identify off");
    EXPECT_TRUE(hid.GetAttributes(general.Get(), &attributes));

    // Breaks the handles that are open now and leaves the box plugged in.
    Ok("fault box read");
    EXPECT_FALSE(reader.Next()) << "a read on a broken handle fails";
    EXPECT_EQ(reader.Error(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    ReportReader fresh(path, 9);
    ASSERT_TRUE(fresh.Opened()) << "the box itself still works";
    // One and not three: the handles broken by the fault no longer count, so this is the fresh
    // reader's.
    AwaitOpenHandles("box", 1);
    Ok("say box A");
    EXPECT_EQ(fresh.Line(), "A\r\n");
}

// As a real box: a pulled box fails the read waiting on it and every later read and write
// with "device not connected"; its path no longer opens; plugged in again, it serves new
// handles under the same path while the old ones stay broken.
TEST_F(Boxsim, APulledBoxFailsItsHandlesAsARealOneDoes) {
    const std::string path = Plug("box");
    ReportReader waiting(path, 9);
    ReportReader idle(path, 9);
    WinHandle general = Open(path, GENERIC_READ | GENERIC_WRITE);
    AwaitOpenHandles("box", 3);
    // Next blocks this thread, so the unplug comes from another. It waits until the emulator sees
    // a read in progress; an earlier unplug would test a read begun after the box had gone. The
    // idle reader has not started one, hence 1.
    std::thread pull([this] {
        AwaitStatusLine("box", "reading-handles 1");
        Ok("unplug box");
    });
    EXPECT_FALSE(waiting.Next()) << "the read waiting when the box went";
    // Joined before the checks go on, because the thread uses this fixture.
    pull.join();
    EXPECT_EQ(waiting.Error(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_FALSE(idle.Next());
    EXPECT_EQ(idle.Error(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) << "a read after the box went";
    DWORD written = 0;
    const unsigned char report[9] = {0};
    EXPECT_FALSE(WriteFile(general.Get(), report, sizeof report, &written, nullptr));
    // On a box that is plugged in, the same write fails with ERROR_INVALID_FUNCTION, so the code
    // tells a pulled box from a refused write.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_FALSE(Open(path, GENERIC_READ | GENERIC_WRITE).Valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Server and name are unchanged, so the path is too, and a program can find the box again by
    // it.
    EXPECT_EQ(Plug("box"), path);
    ReportReader again(path, 9);
    ASSERT_TRUE(again.Opened());
    // Handles left from the earlier plug do not count for the new one.
    AwaitOpenHandles("box", 1);
    Ok("say box BACK");
    EXPECT_EQ(again.Line(), "BACK\r\n");
    EXPECT_FALSE(idle.Next()) << "a handle of the earlier plug stays broken";
    EXPECT_EQ(idle.Error(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

// What a HID driver refuses on a box that is plugged in: a write, since the box declares no
// output report, and a read into a buffer shorter than one input report.
TEST_F(Boxsim, WritesAndShortReadsAreRefusedAsByAHidDriver) {
    const std::string path = Plug("box");
    WinHandle handle = Open(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(handle.Valid());
    const unsigned char report[9] = {0};
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(handle.Get(), report, sizeof report, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    // One byte short of the box's report of 9. The open succeeds; it is the read that is refused.
    ReportReader shortReader(path, 8);
    ASSERT_TRUE(shortReader.Opened());
    EXPECT_FALSE(shortReader.Next());
    EXPECT_EQ(shortReader.Error(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
}

// A read waiting for a report ends when the reader cancels it or closes its handle, and the
// emulator no longer counts the handle as reading.
TEST_F(Boxsim, CancellingOrClosingEndsAWaitingRead) {
    const std::string path = Plug("box");
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cancelled");
        WinHandle handle = Open(path, GENERIC_READ, FILE_FLAG_OVERLAPPED);
        ASSERT_TRUE(handle.Valid());
        unsigned char buffer[9];
        OVERLAPPED overlapped{};
        // Manual reset keeps the event signalled after GetOverlappedResult has waited on it, so
        // the wait below finds it set in both rounds.
        overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Read directly and not through ReportReader, whose Next would block until the read is
        // over; here it has to stay pending while the status is checked.
        EXPECT_FALSE(ReadFile(handle.Get(), buffer, sizeof buffer, nullptr, &overlapped));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        AwaitStatusLine("box", "reading-handles 1");
        if (close) {
            handle.Reset();
            AwaitStatusLine("box", "open-handles 0");
        } else {
            EXPECT_TRUE(CancelIo(handle.Get()));
            DWORD got = 0;
            // Waits until the cancelled read has really ended, then fails with the cancel's own
            // error.
            EXPECT_FALSE(GetOverlappedResult(handle.Get(), &overlapped, &got, TRUE));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
        }
        // The system may use the buffer and the OVERLAPPED until the read ends, and both go at the
        // end of this round, so the wait is needed after a close as well.
        EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, kPatience), WAIT_OBJECT_0);
        AwaitStatusLine("box", "reading-handles 0");
        CloseHandle(overlapped.hEvent);
    }
    Ok("say box X");
    EXPECT_THAT(emulator.Execute("status box"), HasSubstr("unread-reports 0")) << "no handle is left to take it";
}

// Each handle gets every report, in order, and keeps those it has not read, up to the
// device's buffer; beyond it the oldest are lost.
TEST_F(Boxsim, EveryHandleGetsEveryReportAndKeepsTheNewestUnread) {
    const std::string path = Plug("box buffer=3");
    ReportReader first(path, 9);
    ReportReader second(path, 9);
    AwaitOpenHandles("box", 2);
    for (const char* byte : {"31", "32", "33", "34", "35"}) Ok(std::string("report box 04 ") + byte);
    // Five reports go to each of two handles, and each keeps three: 6 in all.
    EXPECT_THAT(emulator.Execute("status box"), HasSubstr("unread-reports 6"));
    for (ReportReader* reader : {&first, &second}) {
        // 31 and 32 were pushed out by 34 and 35, so each reader begins at 33, the character '3'.
        for (unsigned char expected : {'3', '4', '5'}) {
            const auto report = reader->Next();
            ASSERT_TRUE(report) << reader->Error();
            EXPECT_EQ((*report)[1], expected);
        }
    }
    EXPECT_THAT(emulator.Execute("status box"), HasSubstr("unread-reports 0"));
}

TEST_F(Boxsim, ALockedDeviceOpensOnlyWithoutAccessAndTakesNoReports) {
    const std::string path = Plug("locked locked");
    EXPECT_FALSE(Open(path, GENERIC_READ | GENERIC_WRITE).Valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Asking for no access still opens the device, which is enough to read its ids but not to send
    // it a feature report.
    WinHandle handle = Open(path, 0);
    ASSERT_TRUE(handle.Valid());
    HidAttributes attributes{sizeof attributes, 0, 0, 0};
    EXPECT_TRUE(hid.GetAttributes(handle.Get(), &attributes));
    EXPECT_EQ(attributes.VendorID, 0x0C70);
    unsigned char report[2] = {6, 'A'};
    EXPECT_FALSE(hid.SetFeature(handle.Get(), report, sizeof report));
    EXPECT_EQ(emulator.Execute("features locked"), "ok");
}

LRESULT CALLBACK CountDeviceChanges(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED) {
        // The window's user data holds the address of the watch's counter. The message then goes
        // on to the default handling like any other.
        auto* count = reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        ++*count;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A top-level window that counts the DBT_DEVNODES_CHANGED broadcasts it gets.
class DeviceChangeWatch {
public:
    // The window is never shown, but it must be a top-level one, since broadcasts pass
    // message-only windows by. A second watch in the same process finds the class already
    // registered and makes its window from it.
    DeviceChangeWatch() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = CountDeviceChanges;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "BoxsimRawTestWatch";
        RegisterClassA(&windowClass);
        window_ =
            CreateWindowA("BoxsimRawTestWatch", "", 0, 0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
        // The window keeps the address of this object's counter, so a watch must not be copied or
        // moved.
        if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&changes_));
    }
    // The window goes before the counter it points to.
    ~DeviceChangeWatch() {
        if (window_) DestroyWindow(window_);
    }
    bool Made() const { return window_ != nullptr; }
    // Until `wanted` broadcasts came in all.
    bool AwaitChanges(int wanted) {
        // A broadcast is counted when this thread handles its messages, which the pumping here
        // does. The wanted number is the total since the watch was made: after a plug and an
        // unplug it is 2, not 1 again.
        return ::PumpUntil([&] { return changes_ >= wanted; });
    }
    int Changes() const { return changes_; }

private:
    HWND window_ = nullptr;
    int changes_ = 0;
};

TEST_F(Boxsim, PlugAndUnplugChangeTheListAndBroadcastTheChange) {
    // Made ahead of the plug, so that its broadcast is not missed.
    DeviceChangeWatch watch;
    ASSERT_TRUE(watch.Made()) << GetLastError();

    const std::string path = Plug("box");
    EXPECT_TRUE(watch.AwaitChanges(1)) << "plugging broadcasts DBT_DEVNODES_CHANGED";
    auto paths = PresentHidPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1);

    Ok("unplug box");
    EXPECT_TRUE(watch.AwaitChanges(2)) << "unplugging broadcasts DBT_DEVNODES_CHANGED";
    // The list is taken anew after each change; the earlier vector is a snapshot.
    paths = PresentHidPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 0);
    EXPECT_FALSE(Open(path, 0).Valid()) << "an unplugged device does not open";

    EXPECT_EQ(Plug("box"), path) << "plugged again under the same path";
    paths = PresentHidPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1);
}

// A program listing the devices makes the key of a node it finds unplugged again, and for a
// moment that key holds no class; a program that died between making a node and registering
// it leaves one marked as such. SetupAPI opens neither as a node: a plug meeting one makes the
// node anew.
TEST_F(Boxsim, APlugMeetingAHalfMadeNodeMakesItAnew) {
    const DWORD one = 1;
    const struct {
        const char* left;
        const char* value;  // nullptr: an empty key
    } cases[] = {{"by a lister", nullptr}, {"unregistered", "Phantom"}};
    for (const auto& half : cases) {
        SCOPED_TRACE(half.left);
        // The registry key at which the plug below makes its node: the ids first, then the server
        // and the device's name.
        const std::string key = "SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_0C70&PID_0000\\" + server + "&box";
        HKEY made = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &made, nullptr),
            ERROR_SUCCESS);
        // The second case marks the key with the value 1; the first leaves it without any value.
        if (half.value) RegSetValueExA(made, half.value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        // Closed before the plug, so the test itself holds no handle to the key that is to be made
        // anew.
        RegCloseKey(made);

        const std::string path = Plug("box");
        const auto paths = PresentHidPaths();
        EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1);
        // Being listed is not enough: the node must also open and carry a ring to its reader.
        ReportReader reader(path, 9);
        ASSERT_TRUE(reader.Opened()) << GetLastError();
        AwaitOpenHandles("box", 1);
        Ok("ring box 13800138000");
        EXPECT_THAT(reader.Line(), HasSubstr("13800138000"));
        // Lets the next round prepare its key and plug under the same name without meeting this
        // box.
        Ok("unplug box");
    }
}

// Another program (a vendor tool, a scan) holds the box and shares it with nobody, then lets
// go: opens that ask for access fail as on Windows, opens without access identify the box and
// send it feature reports, a handle opened before the hold reads on, and after the release a
// new read handle gets the box's reports.
TEST_F(Boxsim, AHeldBoxOpensOnlyWithoutAccessUntilItIsLetGo) {
    const std::string path = Plug("box");
    // Opened ahead of the hold, to show that the hold acts on new opens and leaves existing
    // handles working.
    ReportReader before(path, 9);
    ASSERT_TRUE(before.Opened());
    AwaitOpenHandles("box", 1);
    Ok("hold box");
    EXPECT_THAT(emulator.Execute("status box"), HasSubstr("\nheld yes\n"));
    struct Refused {
        DWORD access, flags;
    };
    // Reading, writing and both together are each tried, since any one of them has to meet the
    // sharing violation.
    for (const Refused& open : {Refused{GENERIC_READ | GENERIC_WRITE, 0}, Refused{GENERIC_READ, FILE_FLAG_OVERLAPPED},
                                Refused{GENERIC_WRITE, 0}}) {
        SCOPED_TRACE(open.access);
        EXPECT_FALSE(Open(path, open.access, open.flags).Valid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    WinHandle withoutAccess = Open(path, 0);
    ASSERT_TRUE(withoutAccess.Valid()) << GetLastError();
    HidAttributes attributes{sizeof attributes, 0, 0, 0};
    ASSERT_TRUE(hid.GetAttributes(withoutAccess.Get(), &attributes)) << GetLastError();
    EXPECT_EQ(attributes.VendorID, 0x0C70);
    void* parsed = nullptr;
    ASSERT_TRUE(hid.GetPreparsedData(withoutAccess.Get(), &parsed));
    HidCaps caps{};
    EXPECT_EQ(hid.GetCaps(parsed, &caps), 0x00110000);  // HIDP_STATUS_SUCCESS
    EXPECT_EQ(caps.InputReportByteLength, 9);
    EXPECT_TRUE(hid.FreePreparsedData(parsed));
    EXPECT_TRUE(SendCommand(withoutAccess.Get(), "ATH\r\n")) << "feature reports reach a held box: " << GetLastError();
    EXPECT_EQ(emulator.Execute("log box"), "ok\nATH");
    // Reading the answer here also empties this handle's queue of it.
    EXPECT_EQ(before.Line(), "ATHOK\r\n") << "a handle opened before the hold";
    // A box has one holder at a time, so a second hold is an error and not a repeat without
    // effect; the same goes for a second release below.
    EXPECT_THAT(emulator.Execute("hold box"), HasSubstr("error: "));

    Ok("release box");
    EXPECT_THAT(emulator.Execute("status box"), HasSubstr("\nheld no\n"));
    EXPECT_THAT(emulator.Execute("release box"), HasSubstr("error: "));
    ReportReader after(path, 9);
    ASSERT_TRUE(after.Opened()) << GetLastError();
    AwaitOpenHandles("box", 2);
    Ok("say box FREE");
    EXPECT_EQ(after.Line(), "FREE\r\n");
    EXPECT_TRUE(hid.GetAttributes(withoutAccess.Get(), &attributes)) << "a handle opened during the hold";
    EXPECT_TRUE(SendCommand(withoutAccess.Get(), "ATS\r\n"));
    // The command went through the handle opened during the hold, and the answer reaches the
    // reader opened after it: answers go to the reading handles, not to the sender.
    EXPECT_EQ(after.Line(), "ATSOK\r\n");

    // A box pulled out while held is free when it is plugged in again.
    Ok("hold box");
    Ok("unplug box");
    EXPECT_EQ(Plug("box"), path);
    // Opening with full access would fail with the sharing violation if the hold had outlived the
    // unplug.
    EXPECT_TRUE(Open(path, GENERIC_READ | GENERIC_WRITE).Valid()) << GetLastError();
}

// Windows tells nobody when a program takes a device or lets it go: the device stays listed,
// and no broadcast comes.
TEST_F(Boxsim, HoldAndReleaseBroadcastNothingAndLeaveTheListAlone) {
    DeviceChangeWatch watch;
    ASSERT_TRUE(watch.Made()) << GetLastError();
    const std::string path = Plug("box");
    // The plug's own broadcast is counted first, so whatever comes between this and the unplug's
    // would show as an extra one.
    ASSERT_TRUE(watch.AwaitChanges(1));
    Ok("hold box");
    auto paths = PresentHidPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1) << "held";
    Ok("release box");
    paths = PresentHidPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1) << "let go";
    // The unplug's broadcast comes after any that the hold and the release had sent.
    Ok("unplug box");
    ASSERT_TRUE(watch.AwaitChanges(2));
    // The wait above ends at two or more; the exact count proves that neither the hold nor the
    // release added one.
    EXPECT_EQ(watch.Changes(), 2);
}

// Starts boxsim as a program of its own, where the fixture's tests run the emulator in their own
// process, and reaches it by its server name through the client.
TEST(BoxsimProgram, ServesAnotherProcessThroughItsControlPipe) {
    const std::string server = "proc" + std::to_string(GetCurrentProcessId());
    TChildProcess boxsim(BuiltProgram(BOXSIM_EXE), {L"serve", L"--server", std::wstring(server.begin(), server.end())});
    const BoxsimClient client(server);
    // The new process needs a moment before it answers, so no command is sent until it does.
    ASSERT_TRUE(client.WaitUntilServing(kPatience));
    // Check hands back the reply without its "ok", here the path; Call hands back the reply as it
    // came, which the tests for errors need.
    const std::string path = client.Check("plug box");
    EXPECT_THAT(client.Call("plug box"), HasSubstr("error: already plugged"));
    EXPECT_THAT(client.Call("frobnicate"), HasSubstr("error: unknown command"));
    // This test has no fixture, so it loads HID.dll itself.
    HidDll hid;
    WinHandle handle = Open(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(handle.Valid());
    unsigned char report[2] = {6, 'A'};
    EXPECT_TRUE(hid.SetFeature(handle.Get(), report, sizeof report));
    EXPECT_EQ(client.Check("features box"), "06 41");
    // The device hears of an open a moment after CreateFileA returns.
    std::string status;
    EXPECT_TRUE(WaitUntil([&] {
        return (status = client.Check("status box")).find("\nopens 1\n") != std::string::npos;
    })) << status;
    // The device handle is still open at this point, so the program has to end in order even with
    // a device in use.
    EXPECT_EQ(client.Call("quit"), "ok");
    EXPECT_TRUE(boxsim.Wait(kPatience));
    EXPECT_EQ(boxsim.ExitCode(), 0u);
}

}  // namespace
