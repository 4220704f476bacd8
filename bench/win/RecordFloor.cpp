/*
 * Times one broadcast from a poster process to a window of this thread. The constructor puts
 * Listen in front of the window's own procedure and starts the poster; Measure signals the event
 * and pumps messages until Listen has stored the time.
 */
#include "RecordFloor.h"

#include <cstdint>
#include <string>

#include "Clock.h"
#include "WaitUntil.h"

namespace {
constexpr const char* kSelf = "TRecordFloor";

std::string GoEventName() { return "RecordFloorGo" + std::to_string(GetCurrentProcessId()); }
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
}  // namespace

// The event is created before the poster is given its name, which holds as long as FGo is declared
// before FPoster.
TRecordFloor::TRecordFloor(const char* floorProgram, HWND crmWindow, int broadcasts)
    : FWindow(crmWindow), FOwnProcedure(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(crmWindow, GWLP_WNDPROC))),
      FPing(RegisterWindowMessageA("BroadcastFloorPing")),
      FGo(CreateEventA(nullptr, FALSE, FALSE, GoEventName().c_str())),
      FPoster(BuiltProgram(floorProgram), {L"post", std::to_wstring(broadcasts), Wide(GoEventName())}) {
    // Set before the procedure is swapped, because Listen finds its object through this property
    // on every message.
    SetPropA(FWindow, kSelf, this);
    SetWindowLongPtrA(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Listen));
}

TRecordFloor::~TRecordFloor() {
    // Undone in reverse: the property must outlast Listen.
    SetWindowLongPtrA(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOwnProcedure));
    RemovePropA(FWindow, kSelf);
    FPoster.Stop();
    CloseHandle(FGo);
}

std::optional<double> TRecordFloor::Measure(DWORD timeoutMs) {
    FWay.reset();
    SetEvent(FGo);
    if (!PumpUntil([&] { return FWay.has_value(); }, timeoutMs)) return std::nullopt;
    return FWay;
}

LRESULT CALLBACK TRecordFloor::Listen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LONGLONG arrival = Now();
    auto* self = static_cast<TRecordFloor*>(GetPropA(window, kSelf));
    if (message == self->FPing) {
        // A 32-bit poster's LPARAM holds only the low bits of its time: the difference is taken in that width.
        const auto ticks = static_cast<std::uint32_t>(arrival) - static_cast<std::uint32_t>(lParam);
        // Unsigned subtraction survives a wrap of the low 32 bits: sent at 0xFFFFFFF0 and arriving
        // at 0x10 gives 32 ticks.
        self->FWay = Milliseconds(ticks);
        return 0;
    }
    return CallWindowProcA(self->FOwnProcedure, window, message, wParam, lParam);
}
