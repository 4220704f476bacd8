#pragma once
// Test doubles of the HID layer's ports: a scripted system with HID interfaces that the test
// plugs, unplugs and feeds with reports, and a main thread that the test pumps.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "box/SystemErrors.h"
#include "doubles/Doubles.h"
#include "hid/HidOs.h"
#include "hid/MainThread.h"

// The calling thread's last error, as the system keeps it.
class TThreadErrors : public ISystemErrors {
public:
    static void Set(std::uint32_t code) { Code() = code; }
    std::uint32_t LastError() const override { return Code(); }
    std::string MessageText(std::uint32_t) const override { return {}; }

private:
    static std::uint32_t& Code() {
        thread_local std::uint32_t code = 0;
        return code;
    }
};

// Texts from the table, the last error from where the scripted HID system leaves it.
class TSystemErrors : public TTableErrors {
public:
    std::uint32_t LastError() const override { return TThreadErrors().LastError(); }
};

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

// How another program holds an interface open, as its share mode allows others in.
enum class THolder {
    Nobody,
    Exclusively,    // shares nothing: only opens without access get in
    SharesReading,  // shares reading only: reads get in, writes do not
};

// One scripted HID interface.
struct TFakeInterface {
    std::uint32_t Id = 0;
    std::string Path;
    bool ReadWrite = true;   // a read/write open succeeds
    bool Opens = true;       // any open succeeds
    bool Identifies = true;  // HidD_GetAttributes succeeds
    std::uint16_t InputReportByteLength = 9;
    THolder HeldBy = THolder::Nobody;
};

inline std::string BoxPath(const std::string& serial) {
    return "\\\\?\\hid#vid_0c70&pid_0000#" + serial + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

class TFakeHidOs : public IHidOs {
public:
    // --- the script, set by the test on its own thread between scans ---
    bool Supported = true;
    std::vector<TFakeInterface> Present;  // in enumeration order
    bool ListFails = false;
    bool FeatureRefused = false;            // every feature report is refused
    std::set<std::size_t> RefusedFeatures;  // these feature reports are refused (0: the first one tried)
    std::uint32_t RefusalCode = kErrorGenFailure;
    IHidWatchWindow* WatchTarget = nullptr;
    std::function<void()> AfterListing;  // runs once a listing has been handed out, as a scan goes on
    std::deque<std::pair<std::uintptr_t, std::intptr_t>> Posted;  // posted WM_DEVICECHANGE messages

    // A reader may be opening an interface meanwhile.
    void Plug(TFakeInterface hid) {
        const std::lock_guard lock(FMutex);
        Present.push_back(std::move(hid));
    }
    void Unplug(std::uint32_t id) {
        const std::lock_guard lock(FMutex);
        std::erase_if(Present, [id](const TFakeInterface& hid) { return hid.Id == id; });
    }
    // The interface goes and comes back under the same path before anyone looks: the
    // handles opened on it before reach nothing any more, and a read pending on one fails.
    void Replug(std::uint32_t id) {
        const std::lock_guard lock(FMutex);
        for (const auto& [handle, opened] : FHandles)
            if (opened.Id == id) FDead.insert(handle);
        if (FDead.count(FReading)) Abort(kErrorDeviceNotConnected);
        FChanged.notify_all();
    }
    // The system slept and woke up: the interface stayed plugged, but the handles opened on it
    // before died on the way, with no notice. The read in flight on one waits on and gets
    // nothing until its handle is closed.
    void Strand(std::uint32_t id) {
        const std::lock_guard lock(FMutex);
        for (const auto& [handle, opened] : FHandles)
            if (opened.Id == id) FDead.insert(handle);
    }
    // Another program opens the interface, or lets go of it (THolder::Nobody), without any
    // notice of the system.
    void Hold(std::uint32_t id, THolder holder) {
        const std::lock_guard lock(FMutex);
        for (TFakeInterface& hid : Present)
            if (hid.Id == id) hid.HeldBy = holder;
    }
    // Runs step once, inside the next scan, as soon as that scan has listed the interfaces.
    void AfterNextListing(std::function<void()> step) {
        AfterListing = [this, step = std::move(step)] {
            const std::function<void()> once = step;  // this hook is gone once cleared
            TFakeHidOs* const os = this;
            os->AfterListing = {};
            once();
        };
    }
    // Runs the posted messages, as the message loop would.
    void DeliverPosted() {
        while (!Posted.empty()) {
            const auto [wParam, lParam] = Posted.front();
            Posted.pop_front();
            if (WatchTarget) WatchTarget->WatchWindowProc(kWmDeviceChange, wParam, lParam);
        }
    }

    // --- reads: completions the test hands to the reader ---
    // A completed read of these bytes (empty: 0 bytes).
    void Complete(std::vector<std::uint8_t> bytes) { Push({std::move(bytes), false}); }
    void CompleteFailed(std::uint32_t code) { Push({{}, code}); }
    // The next read starts fail with this code.
    void FailStarts(std::uint32_t code) {
        const std::lock_guard lock(FMutex);
        FStartFailure = code;
    }
    // Waits until the reader has begun reads (or tried to) at least this often.
    bool WaitForBegins(int count) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FBeginAttempts >= count; });
    }

    // Waits until a counter has reached at least count.
    bool WaitForCounter(const std::string& name, int count) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FCounters[name] >= count; });
    }
    int BeginAttempts() {
        const std::lock_guard lock(FMutex);
        return FBeginAttempts;
    }
    // A read is in flight and no completion waits for it: the reader is idle.
    bool ReaderIdle() {
        const std::lock_guard lock(FMutex);
        return FReading != kNoHandle && FCompletions.empty();
    }

    // --- what happened ---
    int Counter(const std::string& name) {
        const std::lock_guard lock(FMutex);
        return FCounters[name];
    }
    int OpenHandles() {
        const std::lock_guard lock(FMutex);
        return static_cast<int>(FHandles.size());
    }
    // The reads that exist now: one per reader thread that has not ended.
    int LiveReads() const { return *FLiveReads; }
    // The feature reports the boxes took; and every one tried on a handle that may write, refused ones too.
    std::vector<std::vector<std::uint8_t>> Features() {
        const std::lock_guard lock(FMutex);
        return FFeatures;
    }
    std::vector<std::vector<std::uint8_t>> FeatureAttempts() {
        const std::lock_guard lock(FMutex);
        return FFeatureAttempts;
    }

    // --- IHidOs ---
    bool Available() const override { return Supported; }
    void EnumerateInterfaces(const std::function<void(const THidInterface&)>& found) override {
        if (ListFails) return;
        std::vector<TFakeInterface> present;  // handlers may plug or unplug
        {
            const std::lock_guard lock(FMutex);
            present = Present;
        }
        for (const TFakeInterface& hid : present) found(THidInterface{hid.Path});
        if (AfterListing) AfterListing();
    }
    THidHandle Open(const std::string& path, THidAccess access) override {
        const std::lock_guard lock(FMutex);
        ++FCounters[access == THidAccess::OverlappedRead ? "readOpens" : "opens"];
        FChanged.notify_all();
        const TFakeInterface* hid = Find(path);
        if (hid == nullptr || !hid->Opens) return Fail(kErrorFileNotFound);
        if (access != THidAccess::NoAccess && !hid->ReadWrite) return Fail(kErrorAccessDenied);
        if (SharingRefuses(hid->HeldBy, access)) return Fail(kErrorSharingViolation);
        FHandles[++FLastHandle] = THandle{hid->Id, access};
        return FLastHandle;
    }
    void Close(THidHandle handle) override {
        const std::lock_guard lock(FMutex);
        if (FHandles.erase(handle) == 0) ++FCounters["badCloses"];
        FDead.erase(handle);
        if (FReading == handle) Abort(kErrorOperationAborted);
        FChanged.notify_all();
    }
    bool GetAttributes(THidHandle handle, THidAttributes& attributes) override {
        const std::lock_guard lock(FMutex);
        const auto it = FHandles.find(handle);
        const TFakeInterface* hid = it == FHandles.end() ? nullptr : FindId(it->second.Id);
        if (FDead.count(handle)) return Fail(kErrorDeviceNotConnected) != kNoHandle;
        if (hid == nullptr || !hid->Identifies || attributes.Size != 12) return Fail(kErrorGenFailure) != kNoHandle;
        attributes.VendorID = 0x0C70;
        return true;
    }
    bool GetPreparsedData(THidHandle handle, THidParsedData& data) override {
        const std::lock_guard lock(FMutex);
        const auto it = FHandles.find(handle);
        if (it == FHandles.end()) return false;
        ++FCounters["parsed"];
        data = new std::uint32_t(it->second.Id);
        return true;
    }
    void FreePreparsedData(THidParsedData data) override { delete static_cast<std::uint32_t*>(data); }
    THidCaps GetCaps(THidParsedData data) override {
        THidCaps caps;
        if (data == nullptr) return caps;
        const std::lock_guard lock(FMutex);
        if (const TFakeInterface* hid = FindId(*static_cast<std::uint32_t*>(data)))
            caps.InputReportByteLength = hid->InputReportByteLength;
        return caps;
    }
    bool SetFeature(THidHandle handle, const std::uint8_t* report, std::uint32_t length) override {
        const std::lock_guard lock(FMutex);
        const auto it = FHandles.find(handle);
        if (it == FHandles.end() || it->second.Access != THidAccess::ReadWrite)
            return Fail(kErrorInvalidHandle) != kNoHandle;
        if (FDead.count(handle)) return Fail(kErrorDeviceNotConnected) != kNoHandle;
        FFeatureAttempts.emplace_back(report, report + length);
        if (FeatureRefused || RefusedFeatures.count(FFeatureAttempts.size() - 1)) return Fail(RefusalCode) != kNoHandle;
        FFeatures.emplace_back(report, report + length);
        return true;
    }
    std::unique_ptr<IHidOverlappedRead> NewRead(std::uint32_t length) override {
        return std::make_unique<TRead>(*this, length);
    }
    bool StartWatching(IHidWatchWindow& window) override {
        WatchTarget = &window;
        Posted.emplace_back(kDbtDevNodesChanged, kFirstScanParam);
        return true;
    }
    void StopWatching() override { WatchTarget = nullptr; }

private:
    struct THandle {
        std::uint32_t Id;
        THidAccess Access;
    };
    struct TCompletion {
        std::vector<std::uint8_t> Bytes;
        std::uint32_t Error;  // 0: the read succeeded
    };

    // The reader's slot: a read in flight completes with the next scripted completion, or
    // aborted when its handle is closed or the read cancelled.
    class TRead : public IHidOverlappedRead {
    public:
        TRead(TFakeHidOs& os, std::uint32_t length) : FOs(os), FLive(os.FLiveReads), FBuffer(length) { ++*FLive; }
        ~TRead() override { --*FLive; }
        TRead(const TRead&) = delete;
        TRead& operator=(const TRead&) = delete;
        std::uint8_t* Buffer() override { return FBuffer.data(); }
        std::uint32_t Length() const override { return static_cast<std::uint32_t>(FBuffer.size()); }
        bool Begin(THidHandle handle) override {
            std::unique_lock lock(FOs.FMutex);
            ++FOs.FBeginAttempts;
            FOs.FChanged.notify_all();
            const auto it = FOs.FHandles.find(handle);
            if (it == FOs.FHandles.end() || it->second.Access != THidAccess::OverlappedRead) {
                ++FOs.FCounters["readsOnBadHandle"];
                return FOs.Fail(kErrorInvalidHandle) != kNoHandle;
            }
            if (FOs.FDead.count(handle)) return FOs.Fail(kErrorDeviceNotConnected) != kNoHandle;
            if (FOs.FStartFailure != 0) return FOs.Fail(FOs.FStartFailure) != kNoHandle;
            ++FOs.FCounters["reads"];
            FOs.FReading = handle;
            FOs.FAbortError = 0;
            FInFlight = true;
            return true;
        }
        bool WaitSlice(std::int32_t ms) override { return Wait(ms, false); }
        bool WaitForCompletionOrStop(std::int32_t ms) override { return Wait(ms, true); }
        void Stop() override {
            const std::lock_guard lock(FOs.FMutex);
            FStopped = true;
            FOs.FChanged.notify_all();
        }
        bool Result(THidHandle handle, std::uint32_t& count) override {
            const std::lock_guard lock(FOs.FMutex);
            if (!FOs.FHandles.count(handle)) ++FOs.FCounters["readsOnBadHandle"];
            count = FResult;
            if (FError != 0) TThreadErrors::Set(FError);
            return FError == 0;
        }
        bool Cancel(THidHandle) override {
            const std::lock_guard lock(FOs.FMutex);
            ++FOs.FCounters["cancels"];
            FOs.Abort(kErrorOperationAborted);
            return true;
        }
        bool InFlight() const override { return FInFlight; }

    private:
        // Waits as long as ms allows (kWaitForever: no limit) for the read's completion, and
        // for a stop when stoppable.
        template <typename Done>
        void WaitFor(std::unique_lock<std::mutex>& lock, std::int32_t ms, Done done) {
            if (ms == kWaitForever) FOs.FChanged.wait(lock, done);
            else FOs.FChanged.wait_for(lock, std::chrono::milliseconds(ms), done);
        }
        bool Wait(std::int32_t ms, bool stoppable) {
            std::unique_lock lock(FOs.FMutex);
            const auto stopped = [&] { return stoppable && FStopped; };
            if (!FInFlight) {
                ++FOs.FCounters["idleWaits"];
                if (ms == kWaitForever) ++FOs.FCounters["idleWaitsForever"];
                WaitFor(lock, ms, stopped);
                return false;
            }
            ++FOs.FCounters[ms == kWaitForever ? "readWaitsForever" : "timedReadWaits"];
            FOs.FChanged.notify_all();
            // A read on a handle that died without a word gets no report.
            const auto delivers = [&] { return !FOs.FCompletions.empty() && !FOs.FDead.count(FOs.FReading); };
            WaitFor(lock, ms, [&] { return FOs.FAbortError != 0 || delivers() || stopped(); });
            if (FOs.FAbortError != 0) {
                FResult = 0;
                FError = FOs.FAbortError;
            } else if (delivers()) {
                const TCompletion completion = std::move(FOs.FCompletions.front());
                FOs.FCompletions.pop_front();
                std::copy_n(completion.Bytes.begin(), std::min<std::size_t>(completion.Bytes.size(), FBuffer.size()),
                            FBuffer.begin());
                FError = completion.Error;
                FResult = FError != 0 ? 0 : static_cast<std::uint32_t>(completion.Bytes.size());
            } else {
                return false;
            }
            ++FOs.FCounters["completed"];
            FOs.FReading = kNoHandle;
            FInFlight = false;
            return true;
        }

        TFakeHidOs& FOs;
        std::shared_ptr<std::atomic<int>> FLive;  // a reader let go may end after the system
        std::vector<std::uint8_t> FBuffer;
        std::uint32_t FResult = 0;
        std::uint32_t FError = 0;
        bool FInFlight = false;
        bool FStopped = false;
    };

    // Windows' share modes: an open with access gets in only where the holder shares it.
    static bool SharingRefuses(THolder holder, THidAccess access) {
        switch (holder) {
            case THolder::Nobody: return false;
            case THolder::Exclusively: return access != THidAccess::NoAccess;
            case THolder::SharesReading: return access == THidAccess::ReadWrite;
        }
        return false;
    }

    // The read in flight ends failed with this code (the caller holds the lock).
    void Abort(std::uint32_t code) {
        FAbortError = code;
        FChanged.notify_all();
    }
    void Push(TCompletion completion) {
        const std::lock_guard lock(FMutex);
        FCompletions.push_back(std::move(completion));
        FChanged.notify_all();
    }
    THidHandle Fail(std::uint32_t code) {
        TThreadErrors::Set(code);
        return kNoHandle;
    }
    const TFakeInterface* Find(const std::string& path) const {
        for (const TFakeInterface& hid : Present)
            if (hid.Path == path) return &hid;
        return nullptr;
    }
    const TFakeInterface* FindId(std::uint32_t id) const {
        for (const TFakeInterface& hid : Present)
            if (hid.Id == id) return &hid;
        return nullptr;
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::shared_ptr<std::atomic<int>> FLiveReads = std::make_shared<std::atomic<int>>(0);
    std::map<THidHandle, THandle> FHandles;
    std::set<THidHandle> FDead;  // open, but their interface went and came back
    THidHandle FLastHandle = 100;
    std::map<std::string, int> FCounters;
    std::vector<std::vector<std::uint8_t>> FFeatures;
    std::vector<std::vector<std::uint8_t>> FFeatureAttempts;
    std::deque<TCompletion> FCompletions;
    std::uint32_t FStartFailure = 0;
    int FBeginAttempts = 0;
    THidHandle FReading = kNoHandle;
    std::uint32_t FAbortError = 0;  // the read in flight was aborted with this code
};

// The main thread as a queue: workers' calls wait in it until the test pumps them.
class TQueueMainThread : public IMainThread {
public:
    bool Run(const std::function<void()>& call) override {
        std::unique_lock lock(FMutex);
        if (FClosed) return false;
        TCall entry{&call};
        FQueue.push_back(&entry);
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return entry.Done; });
        return entry.Ran;
    }
    void WaitDispatching(const std::function<bool()>& ended) override {
        for (;;) {
            Pump();
            std::unique_lock lock(FMutex);
            if (ended()) return;
            FChanged.wait(lock, [&] { return !FQueue.empty() || FWoken; });
            FWoken = false;
        }
    }
    void Wake() override {
        const std::lock_guard lock(FMutex);
        FWoken = true;
        FChanged.notify_all();
    }
    void Close() override {
        const std::lock_guard lock(FMutex);
        FClosed = true;
        for (TCall* entry : FQueue) entry->Done = true;
        FQueue.clear();
        FChanged.notify_all();
    }

    // Runs the calls that wait now, as the message loop would; returns how many ran.
    int Pump() {
        int count = 0;
        for (;;) {
            TCall* entry = nullptr;
            {
                const std::lock_guard lock(FMutex);
                if (FQueue.empty()) return count;
                entry = FQueue.front();
                FQueue.pop_front();
            }
            bool ran = false;
            try {
                (*entry->Call)();
                ran = true;
            } catch (...) {
            }
            ++count;
            const std::lock_guard lock(FMutex);
            entry->Ran = ran;
            entry->Done = true;
            FChanged.notify_all();
        }
    }
    // Runs the calls that workers hand over until done() holds; false when it never does.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Pump();
            std::this_thread::yield();
        }
        return true;
    }
    // Waits until a worker has handed over a call.
    bool WaitForCall() {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return !FQueue.empty(); });
    }

private:
    struct TCall {
        const std::function<void()>* Call;
        bool Done = false;
        bool Ran = false;
    };
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TCall*> FQueue;
    bool FWoken = false;
    bool FClosed = false;
};
