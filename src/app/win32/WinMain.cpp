// CallMonitor: one copy per log-on, a hidden main window, and the message loop.
#include <windows.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/MenuTexts.h"
#include "app/win32/TMainWindow.h"
#include "box/win32/TWindowsErrors.h"
#include "common/win32/Application.h"
#include "common/win32/Handles.h"
#include "common/win32/SharedObjectSecurity.h"
#include "crm/win32/TFileMap.h"
#include "hid/win32/WinHidOs.h"
#include "hid/win32/WinMainThread.h"
#include "settings/win32/TWinSettings.h"

namespace {
constexpr const char* kSingleInstanceMutex = "SingleApp";

// The main window's keys (Tab between its controls) go through the dialog manager.
void RunMessageLoop(const TMainWindow& mainWindow) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (mainWindow.Window() != nullptr && IsDialogMessageW(mainWindow.Window(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The program's run, from its parts to the end of the message loop.
void RunMonitor() {
    // Without the hand-off to this thread no box can be read: the program runs without
    // boxes, serving the CRM all the same, and says why.
    std::shared_ptr<TWinMainThread> mainThread;
    std::optional<std::runtime_error> startError;
    try {
        mainThread = std::make_shared<TWinMainThread>();
    } catch (const std::exception& error) {
        startError.emplace(error.what());
    }
    std::shared_ptr<TWinHidOs> hidOs;
    THidPorts hid;
    if (mainThread) {
        hidOs = std::make_shared<TWinHidOs>();
        hid = THidPorts{hidOs, mainThread, std::make_shared<TWindowsErrors>()};
    }
    TWinSettings settings;
    TMainWindow mainWindow([](std::uint32_t size) { return std::make_unique<TFileMap>(size); }, std::move(hid),
                           &settings);
    if (hidOs && !hidOs->Available()) mainWindow.ReportFailure(hidOs->LoadFailure());
    if (startError) Application::ShowException(*startError);
    RunMessageLoop(mainWindow);
    if (mainThread) mainThread->Close();  // a box reader that is still about hands nothing over any more
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A second copy ends here without a trace; a mutex that cannot be made at all does not
    // stop the first. Access denied is the answer when a copy of higher standing made the
    // mutex without granting this user (an elevated copy of an earlier version): a copy runs.
    TSharedObjectSecurity security;
    const THandle singleInstance(CreateMutexA(security.Attributes(), TRUE, kSingleInstanceMutex));
    const DWORD made = GetLastError();
    const bool anotherCopyRuns = made == ERROR_ALREADY_EXISTS || (!singleInstance && made == ERROR_ACCESS_DENIED);
    if (!anotherCopyRuns) {
        Application::SetTitle(kApplicationTitle);
        try {
            RunMonitor();
        } catch (const std::exception& error) {  // the main window itself could not be made
            Application::ShowException(error);
        }
    }
    if (singleInstance) ReleaseMutex(singleInstance.Get());
    return 0;
}
