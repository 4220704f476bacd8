#pragma once
// A monitor wired to test doubles as start-up wires it to the real objects: a box
// claimed, the mailbox open, the window shown so that every status text is logged.
#include <gtest/gtest.h>

#include "app/Monitor.h"
#include "crm/MailboxRecord.h"
#include "doubles/Doubles.h"

class MonitorFixture : public ::testing::Test {
protected:
    MonitorFixture() : Box(Errors), Form(View, Errors) {
        Form.FChunks.emplace();
        Form.FDevice = &Box;
        Form.FMailbox = &Mailbox;
        Mailbox.SetOnChange([this](void* sender) { Form.HandleMailboxChange(sender); });
        Errors.Texts = {{5, "Access denied. \r\n"}, {31, "A device attached to the system is not functioning.\r\n"},
                        {1167, "The device is not connected.\r\n"}};
    }

    // Sends a box line one character per 9-byte report (ID 4, one character, zero padding),
    // then CR and LF in reports of their own.
    void BoxSays(const std::string& text) {
        for (const char c : text + "\r\n") {
            std::uint8_t data[8] = {static_cast<std::uint8_t>(c)};
            Form.DeviceData(nullptr, 4, data, sizeof data);
        }
    }

    // Every info text forwarded to the CRM, in order.
    std::vector<std::string> InfoTexts() const {
        std::vector<std::string> texts;
        for (const std::string& record : Mailbox.Written)
            if (!record.empty() && record[0] == mkInfoText) texts.push_back(record.substr(1));
        return texts;
    }

    TRecordingView View;
    TTableErrors Errors;
    TRecordingBox Box;
    TMemoryMailbox Mailbox;
    TMonitor Form;
};
