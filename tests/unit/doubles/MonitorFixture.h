#pragma once
// A monitor started over test doubles as the program starts it over the real objects: one box
// held by the box port once the first look has found it, the CRM mailbox open,
// settings kept in memory, the window shown so that every status text is logged. What the
// start-up itself showed and wrote is forgotten, so that a test sees only what it caused.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/Monitor.h"
#include "crm/MailboxRecord.h"
#include "doubles/BoxDoubles.h"
#include "doubles/Doubles.h"
#include "doubles/RecordDoubles.h"
#include "doubles/SettingsDoubles.h"

class MonitorFixture : public ::testing::Test {
protected:
    MonitorFixture()
        : Monitor(
              View, Errors, [this](std::uint32_t) { return std::move(FOwnMailbox); }, std::move(FOwnBox), &Store,
              [this] { return Now; }, {&Journal, &Log}) {
        // A wait for the CRM's mutex that the CRM holds lasts its whole limit.
        Mailbox.Waited = [this](std::uint32_t waitMs) { Now += std::chrono::milliseconds(waitMs); };
        Errors.Texts = {{5, "Access denied. \r\n"},
                        {31, "A device attached to the system is not functioning.\r\n"},
                        {121, "The semaphore timeout period has expired.\r\n"},
                        {1167, "The device is not connected.\r\n"}};
        Monitor.Start();
        Box.Arrive();  // the first look, from the message loop
        Forget();
    }

    // What the monitor showed, wrote and sent so far is no concern of the test.
    void Forget() {
        View = TRecordingView();
        Mailbox.Written.clear();
        Journal = TRecordingJournal();
        Log = TRecordingLog();
        FSentBefore = Box.Sent().size();
    }
    // Brings the monitor to wait for the box's answer to op, the way a person or the CRM does.
    void AwaitAnswerTo(TPendingOp op) {
        if (op == opDial) Monitor.Dial("1", TDialOrigin::Menu);
        if (op == opDialOutside) Monitor.Dial("0,1", TDialOrigin::Menu);
        if (op == opHangUp) {
            Monitor.Dial("1", TDialOrigin::Menu);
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

    void BoxSays(const std::string& text) { Box.Say(text); }

    // The outside-line number, set as a person sets it from the menu.
    void SetOutsideLine(const std::string& number) {
        View.InputAnswers = {number};
        Monitor.EditOutsideLineNumber();
        Forget();
    }

    void UnplugBox() { Box.Go(); }

    // The feature reports the box took since the last Forget, and the command characters in
    // them as one text.
    std::vector<std::vector<std::uint8_t>> Sent() const {
        const auto& all = Box.Sent();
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
    std::chrono::steady_clock::time_point Now{};  // the monitor's clock
    TMemoryMailbox& Mailbox = *FOwnMailbox;       // the monitor's own, once it has taken it at start
    TTableErrors Errors;

private:
    std::unique_ptr<TFakeBoxPort> FOwnBox = std::make_unique<TFakeBoxPort>(Errors);

protected:
    TFakeBoxPort& Box = *FOwnBox;  // the monitor's own
    TMemorySettings Store;
    TRecordingView View;
    TRecordingJournal Journal;
    TRecordingLog Log;
    TMonitor Monitor;
};
