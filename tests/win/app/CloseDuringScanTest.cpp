// CallMonitor.exe asked to close while a scan returns its pulled box. Stopping the box's
// reader runs the messages that other threads and programs send meanwhile, a close among
// them: the close must wait until the scan is over (the scan still hands the CRM the box
// that takes over), and closes sent while the monitor is closing are ignored.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "MailboxGate.h"
#include "MonitorWithBox.h"

namespace {

using ::testing::ElementsAre;

// Free boxes that every scan opens: the test sees the scan begin when their opens rise, and
// the more there are, the longer the scan takes before it reaches the pulled box.
const char* const kSpares[] = {"spare1", "spare2", "spare3", "spare4"};
constexpr int kRounds = 5;

class CloseDuringScan : public MonitorWithBox {
protected:
    int SpareOpens() {
        int opens = 0;
        for (const char* spare : kSpares) opens += Boxes.Status(spare).opens;
        return opens;
    }
    // The records the gate kept, without the read errors of the pulled box's reader, which
    // may fail a read before the scan sees the box gone.
    static std::vector<std::string> WithoutReadErrors(const std::vector<std::string>& records) {
        std::vector<std::string> kept;
        for (const std::string& record : records) {
            if (record.rfind("\x04"
                             "READ ERROR: ",
                             0) == 0 &&
                !record.ends_with(" (0)"))
                continue;
            kept.push_back(record);
        }
        return kept;
    }
};

// Closes are sent (not posted) from the moment the scan is seen to begin until the program
// has ended, so that they arrive while the scan waits for the reader and again while the
// close itself waits for the reader of the box that took over.
TEST_F(CloseDuringScan, ClosesOnceAfterTheScanHasHandedOverTheBox) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(StartMonitor());
        Ok("plug box1");
        ASSERT_EQ(NextRecord(), kPresent);
        AwaitReading("box1");
        for (const char* spare : kSpares) Ok(std::string("plug ") + spare);
        // Answered once the scans of those plugs are over: the monitor is idle.
        ASSERT_EQ(Peer->Request("\x03", kPatience), kPresent);
        const std::vector<HWND> windows = Program->Windows(kMainWindowClass);
        ASSERT_EQ(windows.size(), 1u);

        TMailboxGate gate;
        const int opensBefore = SpareOpens();
        Ok("unplug box1");
        // Polled without a pause: the closes must come while the scan is still on its way.
        const ULONGLONG deadline = GetTickCount64() + kPatience;
        while (SpareOpens() == opensBefore) ASSERT_LT(GetTickCount64(), deadline) << "no scan followed the unplug";
        std::atomic<bool> ended = false;
        std::thread closer([&] {
            while (!ended) {
                SendNotifyMessageW(windows[0], WM_CLOSE, 0, 0);
                Sleep(1);
            }
        });
        const bool endedInTime = Program->Wait(kPatience);
        ended = true;
        closer.join();
        ASSERT_TRUE(endedInTime) << "the monitor did not end";
        EXPECT_EQ(Program->ExitCode(), 0u);
        // The first free box was handed to the CRM at the scan's end; then the close's no-box
        // record, once, and nothing after it.
        EXPECT_THAT(WithoutReadErrors(gate.Stop()), ElementsAre(kPresent, kAbsent));

        for (const char* spare : kSpares) Ok(std::string("unplug ") + spare);
        Peer.reset();  // its view would keep the mailbox for the next start
    }
}

}  // namespace
