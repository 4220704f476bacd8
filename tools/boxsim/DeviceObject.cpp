// The driver side of an emulated device. Wine's kernel (ntoskrnl.exe) is loaded into this
// process; one driver per process owns every device object, and a thread of this process
// runs Wine's request loop, which hands the driver the requests that programs' handles on
// these devices make. What follows is written against the Windows driver API.
//
// Requests arrive on the loop's thread; reports, plugs and breaks come from the emulator's
// thread. One lock guards each device's state; requests are completed outside it, since
// completing one may run the cancel routine of another.

// boxsim runs under Wine only, which has the driver API of Windows 7; MinGW-w64's driver
// header is inconsistent at the Windows XP level that the program is built for.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#undef WINVER
#define WINVER 0x0601
// MinGW-w64's driver header declares these two again, differently, in C++.
#define __INTRINSIC_DEFINED_InterlockedBitTestAndSet
#define __INTRINSIC_DEFINED_InterlockedBitTestAndReset
#include <ddk/wdm.h>

#include "DeviceObject.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "BoxsimWire.h"
#include "WineKernel.h"

namespace {

using Report = std::vector<std::uint8_t>;

// The exports of Wine's kernel that the driver uses, and the driver itself.
struct Kernel {
    NTSTATUS(NTAPI* CreateDriver)(PUNICODE_STRING, PDRIVER_INITIALIZE) = nullptr;
    NTSTATUS(NTAPI* CreateDevice)
    (PDRIVER_OBJECT, ULONG, PUNICODE_STRING, DEVICE_TYPE, ULONG, BOOLEAN, PDEVICE_OBJECT*) = nullptr;
    VOID(NTAPI* CompleteRequest)(PIRP, CCHAR) = nullptr;
    VOID(NTAPI* ReleaseCancelSpinLock)(KIRQL) = nullptr;
    NTSTATUS(__cdecl* RequestLoop)(HANDLE stopEvent) = nullptr;
    PDRIVER_OBJECT driver = nullptr;
};

template <typename Function>
bool Resolve(const char* name, Function& function) {
    function = reinterpret_cast<Function>(wine_kernel::Export(name));
    return function != nullptr;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

UNICODE_STRING Counted(std::wstring& text) {
    const auto bytes = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    return UNICODE_STRING{bytes, bytes, text.data()};
}

NTSTATUS NTAPI Dispatch(PDEVICE_OBJECT device, PIRP irp);

PDRIVER_OBJECT initialisedDriver = nullptr;

NTSTATUS NTAPI InitialiseDriver(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    for (int major : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_CLEANUP, IRP_MJ_READ, IRP_MJ_WRITE, IRP_MJ_DEVICE_CONTROL}) {
        driver->MajorFunction[major] = Dispatch;
    }
    initialisedDriver = driver;
    return STATUS_SUCCESS;
}

// Wine's kernel with this process's driver, started on first use.
const Kernel& Host() {
    static const Kernel kernel = [] {
        Kernel k;
        if (!(Resolve("IoCreateDriver", k.CreateDriver) && Resolve("IoCreateDevice", k.CreateDevice) &&
              Resolve("IoCompleteRequest", k.CompleteRequest) &&
              Resolve("IoReleaseCancelSpinLock", k.ReleaseCancelSpinLock) &&
              Resolve("wine_ntoskrnl_main_loop", k.RequestLoop))) {
            throw std::runtime_error("Wine's kernel (ntoskrnl.exe) is not available to host devices");
        }
        std::wstring name = L"\\Driver\\boxsim." + std::to_wstring(wine_kernel::ProcessId());
        UNICODE_STRING counted = Counted(name);
        const NTSTATUS status = k.CreateDriver(&counted, InitialiseDriver);
        if (!NT_SUCCESS(status) || !initialisedDriver) {
            throw std::runtime_error("IoCreateDriver failed (status " +
                                     std::to_string(static_cast<unsigned long>(status)) + ")");
        }
        k.driver = initialisedDriver;
        // The loop serves the devices for the process's life.
        std::thread([loop = k.RequestLoop] { loop(wine_kernel::EventNeverSet()); }).detach();
        return k;
    }();
    return kernel;
}

// IoSetCancelRoutine: for 32-bit Windows the driver header makes it a call to an import
// of the kernel, which boxsim finds only at run time.
PDRIVER_CANCEL SwapCancelRoutine(PIRP irp, PDRIVER_CANCEL routine) {
    return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_SEQ_CST);
}

// A request finished outside the device's lock.
struct Completion {
    PIRP irp;
    NTSTATUS status;
    ULONG_PTR bytes;
};

void Complete(const std::vector<Completion>& completions) {
    for (const Completion& c : completions) {
        c.irp->IoStatus.Status = c.status;
        c.irp->IoStatus.Information = c.bytes;
        Host().CompleteRequest(c.irp, IO_NO_INCREMENT);
    }
}

}  // namespace

struct DeviceObject::State {
    // One handle a program opened on the device.
    struct OpenHandle {
        bool broken = false;
        bool closed = false;  // kept only until a read that is being cancelled ends
        std::deque<Report> unread;
        std::deque<PIRP> reads;  // waiting for a report, oldest first
    };

    mutable std::mutex lock;
    bool plugged = false;
    std::size_t reportLength = 0;
    std::size_t bufferedReports = 0;
    int opens = 0;
    std::map<PFILE_OBJECT, OpenHandle> handles;

    // Takes a waiting read back from the cancel routine; false when it is being cancelled
    // (the cancel routine completes it then, and finds it still queued).
    static bool Claim(PIRP irp) { return SwapCancelRoutine(irp, nullptr) != nullptr; }

    // The oldest waiting read that is not being cancelled, taken out of the queue.
    static PIRP TakeRead(OpenHandle& handle) {
        for (auto it = handle.reads.begin(); it != handle.reads.end(); ++it) {
            if (Claim(*it)) {
                const PIRP irp = *it;
                handle.reads.erase(it);
                return irp;
            }
        }
        return nullptr;
    }

    static Completion Deliver(PIRP irp, const Report& report) {
        void* buffer = (irp->Flags & IRP_BUFFERED_IO) ? irp->AssociatedIrp.SystemBuffer : irp->UserBuffer;
        std::memcpy(buffer, report.data(), report.size());
        return {irp, STATUS_SUCCESS, report.size()};
    }

    // Ends every read of a handle that can be ended now with `status`.
    static void EndReads(OpenHandle& handle, NTSTATUS status, std::vector<Completion>& done) {
        for (auto it = handle.reads.begin(); it != handle.reads.end();) {
            if (Claim(*it)) {
                done.push_back({*it, status, 0});
                it = handle.reads.erase(it);
            } else {
                ++it;
            }
        }
    }

    void BreakAll(std::vector<Completion>& done) {
        for (auto& [file, handle] : handles) {
            handle.broken = true;
            handle.unread.clear();
            EndReads(handle, STATUS_DEVICE_NOT_CONNECTED, done);
        }
    }

    NTSTATUS Open(PFILE_OBJECT file) {
        std::lock_guard<std::mutex> guard(lock);
        if (!plugged || !file) return STATUS_DEVICE_NOT_CONNECTED;
        handles[file] = OpenHandle{};
        ++opens;
        return STATUS_SUCCESS;
    }

    NTSTATUS Read(PFILE_OBJECT file, PIRP irp, ULONG length, std::vector<Completion>& done) {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = handles.find(file);
        if (found == handles.end() || found->second.broken) return STATUS_DEVICE_NOT_CONNECTED;
        // As a HID driver does, a read takes one whole report or nothing.
        if (length < reportLength) return STATUS_INVALID_BUFFER_SIZE;
        OpenHandle& handle = found->second;
        IoMarkIrpPending(irp);
        if (!handle.unread.empty()) {
            done.push_back(Deliver(irp, handle.unread.front()));
            handle.unread.pop_front();
            return STATUS_PENDING;
        }
        SwapCancelRoutine(irp, CancelRead);
        if (irp->Cancel && Claim(irp)) {
            done.push_back({irp, STATUS_CANCELLED, 0});
        } else {
            handle.reads.push_back(irp);
        }
        return STATUS_PENDING;
    }

    // Closing a handle ends its waiting reads.
    void Cleanup(PFILE_OBJECT file, std::vector<Completion>& done) {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = handles.find(file);
        if (found != handles.end()) EndReads(found->second, STATUS_CANCELLED, done);
    }

    void Close(PFILE_OBJECT file, std::vector<Completion>& done) {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = handles.find(file);
        if (found == handles.end()) return;
        EndReads(found->second, STATUS_CANCELLED, done);
        if (found->second.reads.empty()) {
            handles.erase(found);
        } else {
            found->second.broken = true;
            found->second.closed = true;
        }
    }

    // Any request on a handle that broke fails as on a device gone.
    NTSTATUS Probe(PFILE_OBJECT file) const {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = handles.find(file);
        return found == handles.end() || found->second.broken ? STATUS_DEVICE_NOT_CONNECTED : STATUS_SUCCESS;
    }

    NTSTATUS Write(PFILE_OBJECT file) const {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = handles.find(file);
        if (found == handles.end() || found->second.broken) return STATUS_DEVICE_NOT_CONNECTED;
        // The box declares no output report: a HID driver refuses writes to it.
        return STATUS_INVALID_DEVICE_REQUEST;
    }

    static VOID NTAPI CancelRead(PDEVICE_OBJECT device, PIRP irp);
};

namespace {

DeviceObject::State& StateOf(PDEVICE_OBJECT device) {
    return **static_cast<DeviceObject::State**>(device->DeviceExtension);
}

NTSTATUS Finish(PIRP irp, NTSTATUS status) {
    Complete({{irp, status, 0}});
    return status;
}

NTSTATUS NTAPI Dispatch(PDEVICE_OBJECT device, PIRP irp) {
    DeviceObject::State& state = StateOf(device);
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    std::vector<Completion> done;
    switch (stack->MajorFunction) {
        case IRP_MJ_CREATE: return Finish(irp, state.Open(stack->FileObject));
        case IRP_MJ_READ: {
            const NTSTATUS status = state.Read(stack->FileObject, irp, stack->Parameters.Read.Length, done);
            if (status != STATUS_PENDING) return Finish(irp, status);
            Complete(done);
            return status;
        }
        case IRP_MJ_WRITE: return Finish(irp, state.Write(stack->FileObject));
        case IRP_MJ_DEVICE_CONTROL:
            if (stack->Parameters.DeviceIoControl.IoControlCode == boxsim::HandleProbeControlCode)
                return Finish(irp, state.Probe(stack->FileObject));
            return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
        case IRP_MJ_CLEANUP:
            state.Cleanup(stack->FileObject, done);
            Complete(done);
            return Finish(irp, STATUS_SUCCESS);
        case IRP_MJ_CLOSE:
            state.Close(stack->FileObject, done);
            Complete(done);
            return Finish(irp, STATUS_SUCCESS);
        default: return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

}  // namespace

VOID NTAPI DeviceObject::State::CancelRead(PDEVICE_OBJECT device, PIRP irp) {
    Host().ReleaseCancelSpinLock(irp->CancelIrql);
    State& state = StateOf(device);
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        for (auto entry = state.handles.begin(); entry != state.handles.end() && !found; ++entry) {
            auto& reads = entry->second.reads;
            const auto it = std::find(reads.begin(), reads.end(), irp);
            if (it == reads.end()) continue;
            reads.erase(it);
            found = true;
            if (entry->second.closed && reads.empty()) state.handles.erase(entry);
            break;
        }
    }
    if (found) Complete({{irp, STATUS_CANCELLED, 0}});
}

DeviceObject& DeviceObject::Named(const std::string& name) {
    static std::mutex lock;
    // Never freed: the objects outlive every emulator, as the Wine server's devices do.
    static auto* devices = new std::map<std::string, std::unique_ptr<DeviceObject>>();
    std::lock_guard<std::mutex> guard(lock);
    auto& device = (*devices)[name];
    if (!device) device.reset(new DeviceObject(name));
    return *device;
}

DeviceObject::DeviceObject(std::string name) : objectName_("\\Device\\" + name), state_(std::make_unique<State>()) {
    const Kernel& kernel = Host();
    std::wstring wide = Wide(objectName_);
    UNICODE_STRING counted = Counted(wide);
    PDEVICE_OBJECT device = nullptr;
    const NTSTATUS status =
        kernel.CreateDevice(kernel.driver, sizeof(State*), &counted, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        throw std::runtime_error("IoCreateDevice " + objectName_ + " failed (status " +
                                 std::to_string(static_cast<unsigned long>(status)) + ")");
    }
    *static_cast<State**>(device->DeviceExtension) = state_.get();
    device->Flags &= ~DO_DEVICE_INITIALIZING;
}

void DeviceObject::Plug(std::size_t reportLength, std::size_t bufferedReports) {
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->BreakAll(done);
        state_->plugged = true;
        state_->reportLength = reportLength;
        state_->bufferedReports = bufferedReports;
        state_->opens = 0;
    }
    Complete(done);
}

void DeviceObject::Unplug() {
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->plugged = false;
        state_->BreakAll(done);
    }
    Complete(done);
}

void DeviceObject::BreakHandles() {
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->BreakAll(done);
    }
    Complete(done);
}

void DeviceObject::StrandHandles() {
    std::lock_guard<std::mutex> guard(state_->lock);
    for (auto& [file, handle] : state_->handles) {
        handle.broken = true;
        handle.unread.clear();
    }
}

void DeviceObject::Say(const std::vector<Report>& reports) {
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        for (auto& [file, handle] : state_->handles) {
            if (handle.broken) continue;
            for (const Report& report : reports) {
                if (const PIRP read = State::TakeRead(handle)) {
                    done.push_back(State::Deliver(read, report));
                } else {
                    handle.unread.push_back(report);
                    if (handle.unread.size() > state_->bufferedReports) handle.unread.pop_front();
                }
            }
        }
    }
    Complete(done);
}

DeviceObject::Counts DeviceObject::Count() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    Counts counts;
    counts.opens = state_->opens;
    for (const auto& [file, handle] : state_->handles) {
        if (handle.broken) continue;
        ++counts.openHandles;
        if (!handle.reads.empty()) ++counts.readingHandles;
        counts.unreadReports += static_cast<int>(handle.unread.size());
    }
    return counts;
}
