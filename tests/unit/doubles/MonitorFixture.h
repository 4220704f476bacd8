#pragma once
// A monitor started over test doubles as the program starts it over the real objects: one box
// plugged into the scripted HID system and claimed by the first scan, the CRM mailbox open,
// settings kept in memory, the window shown so that every status text is logged. What the
// start-up itself showed and wrote is forgotten, so that a test sees only what it caused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Monitor.h"
#include "crm/MailboxRecord.h"
#include "doubles/Doubles.h"
#include "doubles/HidDoubles.h"
#include "doubles/SettingsDoubles.h"

class MonitorFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t kBox = 1;

    MonitorFixture()
        : Monitor(View, Errors, [this](std::uint32_t) { return std::move(FOwnMailbox); },
                  THidPorts{Os, Main, std::make_shared<TThreadErrors>()}, &Store) {
        Errors.Texts = {{5, "Access denied. \r\n"}, {31, "A device attached to the system is not functioning.\r\n"},
                        {121, "The semaphore timeout period has expired.\r\n"}, {1167, "The device is not connected.\r\n"}};
        Os->Plug({kBox, BoxPath("box1")});
        Monitor.Start();
        Os->DeliverPosted();  // the first scan, from the message loop
        if (Monitor.HeldBox() == nullptr) ADD_FAILURE() << "the box was not claimed";
        if (!Main->PumpUntil([this] { return Os->ReaderIdle(); })) ADD_FAILURE() << "the box is not read";
        Forget();
    }

    // What the monitor showed, wrote and sent so far is no concern of the test.
    void Forget() {
        View = TRecordingView();
        Mailbox.Written.clear();
        FSentBefore = Os->Features().size();
    }
    // Brings the monitor to wait for the box's answer to op, the way a person or the CRM does.
    void AwaitAnswerTo(TPendingOp op) {
        if (op == opDial) Monitor.Dial("1");
        if (op == opDialOutside) Monitor.Dial("0,1");
        if (op == opHangUp) {
            Monitor.Dial("1");
            BoxSays("ATDOK");
            Monitor.OnHangUpTimer();
        }
        if (op == opSignalLevel) {
            View.SignalChoice = TTelSettings(Store).ReadSignalLevel() == 1 ? 0 : 1;
            Monitor.EditSignalLevel();
        }
        if (Monitor.PendingOperation() != op) ADD_FAILURE() << "the monitor does not wait for an answer to " << op;
        Forget();
    }

    // Sends a box line one character per 9-byte report (ID 4, one character, zero padding),
    // then CR and LF in reports of their own.
    void BoxSays(const std::string& text) {
        for (const char c : text + "\r\n") {
            std::uint8_t data[8] = {static_cast<std::uint8_t>(c)};
            Monitor.DeviceData(nullptr, 4, data, sizeof data);
        }
    }

    // The outside-line number, set as a person sets it from the menu.
    void SetOutsideLine(const std::string& number) {
        View.InputAnswers = {number};
        Monitor.EditOutsideLineNumber();
        Forget();
    }

    // A device-change notice of the system, as after a plug or an unplug.
    void Notice() { Os->WatchTarget->WatchWindowProc(kWmDeviceChange, kDbtDevNodesChanged, 0); }
    void UnplugBox() {
        Os->Unplug(kBox);
        Notice();
    }

    // The feature reports the box took since the last Forget, and the command characters in
    // them as one text.
    std::vector<std::vector<std::uint8_t>> Sent() const {
        const auto all = Os->Features();
        return {all.begin() + static_cast<std::ptrdiff_t>(FSentBefore), all.end()};
    }
    std::string Taken() const {
        std::string text;
        for (const auto& report : Sent()) text += static_cast<char>(report.at(1));
        return text;
    }

    // Every info text forwarded to the CRM, in order.
    std::vector<std::string> InfoTexts() const {
        std::vector<std::string> texts;
        for (const std::string& record : Mailbox.Written)
            if (!record.empty() && record[0] == mkInfoText) texts.push_back(record.substr(1));
        return texts;
    }

private:
    std::size_t FSentBefore = 0;
    std::unique_ptr<TMemoryMailbox> FOwnMailbox = std::make_unique<TMemoryMailbox>(kCrmMailboxSize);

protected:
    TMemoryMailbox& Mailbox = *FOwnMailbox;  // the monitor's own, once it has taken it at start
    std::shared_ptr<TFakeHidOs> Os = std::make_shared<TFakeHidOs>();
    std::shared_ptr<TQueueMainThread> Main = std::make_shared<TQueueMainThread>();
    TMemorySettings Store;
    TRecordingView View;
    TSystemErrors Errors;
    TMonitor Monitor;
};
