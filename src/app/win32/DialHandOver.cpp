#include "app/win32/DialHandOver.h"

#include <algorithm>

#include "app/DialNumber.h"

namespace {
// A monitor answers at once: it sends the box its command, or starts waiting for a box.
// One that does not respond counts as hung at once (SMTO_ABORTIFHUNG).
constexpr UINT kHandOverWaitMs = 15000;
}  // namespace

int HandOverExitCode(LRESULT answer) {
    if (answer == kDialTaken) return 0;
    if (answer == kDialRefused) return 1;
    return 2;
}

LRESULT HandOverDial(HWND monitor, const std::string& number) {
    DWORD monitorProcess = 0;
    GetWindowThreadProcessId(monitor, &monitorProcess);
    AllowSetForegroundWindow(monitorProcess);
    COPYDATASTRUCT data{};
    data.dwData = kDialHandOverTag;
    data.cbData = static_cast<DWORD>(number.size());
    data.lpData = const_cast<char*>(number.data());
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(monitor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             kHandOverWaitMs, &answer))
        return 0;
    return static_cast<LRESULT>(answer);
}

// One byte more than a number may have keeps a longer payload too long for the monitor.
std::optional<std::string> ReceivedDial(const COPYDATASTRUCT& data) {
    if (data.dwData != kDialHandOverTag) return std::nullopt;
    if (data.lpData == nullptr) return std::string();
    const std::size_t size = std::min<std::size_t>(data.cbData, kMaxDialNumberText + 1);
    return std::string(static_cast<const char*>(data.lpData), size);
}
