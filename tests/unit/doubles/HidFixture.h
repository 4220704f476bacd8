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
    std::function<void(THidDevice*)> AlsoOnArrival;
    std::function<void(THidDevice*)> AlsoOnRemoval;

    static std::string Name(const THidDevice* device) { return std::to_string(device->PnPData()->FDevInst); }

    void Arrival(THidDevice* HidDev) {
        Log.push_back("arrival " + Name(HidDev) + (HidDev->FInEvent ? "" : " (not in event)"));
        if (AlsoOnArrival) AlsoOnArrival(HidDev);
    }
    void Removal(THidDevice* HidDev) {
        Log.push_back("removal " + Name(HidDev) + (HidDev->Plugged() ? " (plugged)" : ""));
        if (AlsoOnRemoval) AlsoOnRemoval(HidDev);
    }
    void Change(void*) { Log.push_back("change"); }
    void Unplug(THidDevice* HidDev) { Log.push_back("unplug " + Name(HidDev)); }
    void Data(THidDevice*, std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size) {
        Check();
        Reports.push_back({ReportID, std::vector<std::uint8_t>(Data, Data + Size)});
    }
    void OtherData(THidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) { Check(); }
    void Error(THidDevice*, std::uint32_t Error) {
        Check();
        Errors.push_back(Error);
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
    std::unique_ptr<THidDeviceController> Controller =
        std::make_unique<THidDeviceController>(THidPorts{Os, Main, std::make_shared<TThreadErrors>()});
    THidRecorder Events;

    THidDataEvent DataHandler() { return THidDataEvent(&Events, &THidRecorder::Data); }

    void HookPlugEvents() {
        Controller->OnArrival = THidPlugEvent(&Events, &THidRecorder::Arrival);
        Controller->OnRemoval = THidPlugEvent(&Events, &THidRecorder::Removal);
        Controller->SetOnDeviceChange(THidNotifyEvent(&Events, &THidRecorder::Change));
        Events.Log.clear();
    }
    // A device-change notice of the system, as the watch window receives it.
    void Notice() { Controller->WatchWindowProc(kWmDeviceChange, kDbtDevNodesChanged, 0); }
    void PlugBoxes(std::initializer_list<std::uint32_t> devInsts) {
        for (const std::uint32_t devInst : devInsts) Os->Plug({devInst, BoxPath("box" + std::to_string(devInst))});
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (const THidDevice* device : Controller->DeviceList()) names.push_back(THidRecorder::Name(device));
        return names;
    }
};
