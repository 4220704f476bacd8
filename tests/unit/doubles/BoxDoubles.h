#pragma once
// A box port the test plays: it holds a box or none, takes or refuses the monitor's feature
// reports, and says what the test makes the box say.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "box/BoxPort.h"
#include "box/BoxProtocol.h"
#include "doubles/Doubles.h"

class TFakeBoxPort : public IBoxPort {
public:
    // Refused reports leave their code as the last error here.
    explicit TFakeBoxPort(TTableErrors& errors) : FErrors(errors) {}

    // --- the script ---
    std::set<std::size_t> Refused;  // these sends are refused (0: the first one tried)
    bool RefuseAll = false;
    std::uint32_t RefusalCode = 31;
    bool IsReadable = true;  // false: another program holds the box
    bool IsBusy = false;
    int Resumes = 0;  // how often the port was told of a resume

    // A box comes while none is held; the held one goes, another taking over or not.
    void Arrive() {
        FHeld = true;
        if (FEvents) FEvents->BoxArrived();
    }
    void Go(bool anotherTakesOver = false) {
        FHeld = anotherTakesOver;
        if (FEvents) FEvents->BoxGone(anotherTakesOver);
    }
    // The box pulled and put back before anyone looked: the read waiting on it fails as the
    // system fails it, and its handles are opened anew.
    void Replug() {
        ++FReconnections;
        ReadError(1167);
    }
    // One input report, its ID apart.
    void Report(std::uint8_t reportId, const std::vector<std::uint8_t>& data) {
        if (FEvents) FEvents->BoxReport(reportId, data.data(), static_cast<std::uint16_t>(data.size()));
    }
    // A line, one character per 9-byte text report, then CR and LF in reports of their own.
    void Say(const std::string& text) {
        for (const char c : text + "\r\n") Report(kTextReportId, {static_cast<std::uint8_t>(c), 0, 0, 0, 0, 0, 0, 0});
    }
    void ReadError(std::uint32_t code) {
        if (FEvents) FEvents->BoxReadError(code);
    }

    // --- what happened ---
    bool IsOpen() const { return FEvents != nullptr; }
    const std::vector<std::vector<std::uint8_t>>& Sent() const { return FSent; }
    std::size_t Attempts() const { return FAttempts; }

    // --- IBoxPort ---
    void Open(IBoxEvents& events) override { FEvents = &events; }
    void Close() override {
        FEvents = nullptr;
        FHeld = false;
    }
    void AfterResume() override { ++Resumes; }
    bool Held() const override { return FHeld; }
    bool Readable() const override { return FHeld && IsReadable; }
    bool SendReport(const std::uint8_t* report, std::uint32_t length) override {
        if (!FHeld) return false;
        const std::size_t attempt = FAttempts++;
        if (RefuseAll || Refused.count(attempt)) {
            FErrors.Last = RefusalCode;
            return false;
        }
        FSent.emplace_back(report, report + length);
        return true;
    }
    std::uint32_t Reconnections() const override { return FReconnections; }
    bool Busy() const override { return IsBusy; }

private:
    TTableErrors& FErrors;
    IBoxEvents* FEvents = nullptr;
    bool FHeld = false;
    std::uint32_t FReconnections = 0;
    std::size_t FAttempts = 0;
    std::vector<std::vector<std::uint8_t>> FSent;
};
