#pragma once
// A controller over the scripted HID system, and a recorder of everything it raises.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "doubles/HidDoubles.h"
#include "hid/HidDeviceController.h"

struct TReport {
    std::uint8_t ReportID;
    std::vector<std::uint8_t> Data;
    bool operator==(const TReport&) const = default;
};

class THidRecorder {
public:
    std::vector<std::string> Log;
    std::vector<TReport> Reports;
    std::vector<std::uint32_t> Errors;
    bool OffMainThread = false;  // a handler ran on another thread than the test's
    std::function<void(THidDevice&)> AlsoOnArrival;
    std::function<void(THidDevice&)> AlsoOnRemoval;
    // Runs on the main thread inside a report's hand-over, after the report is recorded.
    std::function<void()> AlsoOnReport;

    // The serial part of the interface path: "1" for BoxPath("box1"), "shared" for BoxPath("shared").
    static std::string Name(const THidDevice& device) {
        const std::string& path = device.Path();
        const std::size_t from = path.find('#', path.find('#') + 1) + 1;
        std::string serial = path.substr(from, path.find('#', from) - from);
        return serial.starts_with("box") ? serial.substr(3) : serial;
    }

    void Arrival(THidDevice& device) {
        Log.push_back("arrival " + Name(device));
        if (AlsoOnArrival) AlsoOnArrival(device);
    }
    void Removal(THidDevice& device) {
        Log.push_back("removal " + Name(device) + (device.Plugged() ? " (plugged)" : ""));
        if (AlsoOnRemoval) AlsoOnRemoval(device);
    }
    THidReadHandlers Handlers() {
        THidReadHandlers handlers;
        handlers.Report = [this](std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
            Check();
            Reports.push_back({reportId, std::vector<std::uint8_t>(data, data + size)});
            if (AlsoOnReport) AlsoOnReport();
        };
        handlers.Error = [this](std::uint32_t error) {
            Check();
            Errors.push_back(error);
        };
        return handlers;
    }

private:
    void Check() {
        if (std::this_thread::get_id() != FMainThread) OffMainThread = true;
    }
    std::thread::id FMainThread = std::this_thread::get_id();
};

class HidFixture : public ::testing::Test {
protected:
    std::shared_ptr<TFakeHidOs> Os = std::make_shared<TFakeHidOs>();
    std::shared_ptr<TQueueMainThread> Main = std::make_shared<TQueueMainThread>();
    // Outlives the controller: the hand-overs of its readers' last errors, run while it ends, reach it.
    THidRecorder Events;
    std::unique_ptr<THidDeviceController> Controller = NewController(0, 0);

    std::unique_ptr<THidDeviceController> NewController(std::uint16_t vendor, std::uint16_t product) {
        return std::make_unique<THidDeviceController>(THidPorts{Os, Main, std::make_shared<TThreadErrors>()}, vendor,
                                                      product);
    }
    void HookPlugEvents() {
        Controller->SetArrivalHandler([this](THidDevice& device) { Events.Arrival(device); });
        Controller->SetRemovalHandler([this](THidDevice& device) { Events.Removal(device); });
        Events.Log.clear();
    }
    // A device-change notice of the system, as the watch window receives it.
    void Notice() { Controller->WatchWindowProc(kWmDeviceChange, kDbtDevNodesChanged, 0); }
    void PlugBoxes(std::initializer_list<std::uint32_t> ids) {
        for (const std::uint32_t id : ids) Os->Plug({id, BoxPath("box" + std::to_string(id))});
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < Controller->Count(); ++i)
            names.push_back(THidRecorder::Name(Controller->Device(i)));
        return names;
    }
    THidDevice& Listed(std::size_t index) const { return Controller->Device(index); }
};
