// CallMonitor: one copy per log-on, a hidden main window, and the message loop.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/MenuTexts.h"
#include "app/win32/DialHandOver.h"
#include "app/win32/TMainWindow.h"
#include "box/win32/TWindowsErrors.h"
#include "common/win32/Application.h"
#include "common/win32/Handles.h"
#include "common/win32/SharedObjectSecurity.h"
#include "common/win32/Text.h"
#include "common/win32/TickCount64.h"
#include "crm/win32/TFileMap.h"
#include "hid/win32/WinHidOs.h"
#include "hid/win32/WinMainThread.h"
#include "records/CallJournalFile.h"
#include "records/DiagnosticLogFile.h"
#include "records/win32/SystemDescription.h"
#include "records/win32/TWinTextFileStore.h"
#include "settings/win32/TWinSettings.h"

namespace {
constexpr const char* kSingleInstanceMutex = "SingleApp";
// How long a copy that holds the mutex may take to show its main window: the time from its
// mutex to its window at start, on a slow machine.
constexpr ULONGLONG kCopyStartingMs = 5000;
constexpr DWORD kCopyLookMs = 100;
constexpr const char* kForeignMutexNote = "另一程序占用了单实例互斥体SingleApp，未发现运行中的来电监视，本程序照常运行";
// Set only by the tests, to see the bound of the journal and the log at work in a few lines.
constexpr const wchar_t* kFileLimitVariable = L"CALLMONITOR_FILE_LIMIT";

std::uint64_t FileLimit() {
    wchar_t text[24];
    const DWORD length = GetEnvironmentVariableW(kFileLimitVariable, text, 24);
    if (length == 0 || length >= 24) return TBoundedTextFile::kDefaultLimit;
    const std::uint64_t limit = std::wcstoull(text, nullptr, 10);
    return limit > 0 ? limit : TBoundedTextFile::kDefaultLimit;
}

// The debugger's output is the only place left for the log's own failures.
void TellDebugger(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

std::string StartLine(bool verbose) {
    const std::string version = ProgramVersionText();
    return std::string("程序启动：CallMonitor ") + (version.empty() ? "（版本未知）" : version) + "，" +
           WindowsVersionText() + (verbose ? "，记录来电盒的每个报告" : "");
}

// "SingleApp" is a common name: another program may hold a mutex of that name. Only a main
// window of this program shows that a copy of it runs, or is starting and will show one.
// That window, or nullptr when none has come in time.
HWND CopyWindow() {
    const ULONGLONG deadline = GetTickCount64() + kCopyStartingMs;
    for (;;) {
        if (const HWND window = FindWindowW(TMainWindow::kWindowClass, nullptr); window != nullptr) return window;
        if (GetTickCount64() >= deadline) return nullptr;
        Sleep(kCopyLookMs);
    }
}

TCommandLine ReadCommandLine() {
    std::vector<std::string> words = CommandLineAsGbk();
    if (!words.empty()) words.erase(words.begin());  // the program's name
    return ParseCommandLine(words);
}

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
void RunMonitor(bool foreignMutex, const std::optional<std::string>& dialNumber, bool verbose) {
    TWinTextFileStore files(TWinTextFileStore::ProgramDataFolder());
    const std::uint64_t limit = FileLimit();
    TDiagnosticLogFile log(files, WindowsLocalTime, limit, verbose, TellDebugger);
    log.Line(StartLine(verbose));
    TCallJournalFile journal(files, WindowsLocalTime, limit,
                             [&log](const std::string& why) { log.Line("通话记录无法写入：" + why); });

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
                           &settings, {&journal, &log});
    if (foreignMutex) mainWindow.NoteAtStart(kForeignMutexNote);
    if (hidOs && !hidOs->Available()) mainWindow.ReportFailure(hidOs->LoadFailure());
    if (startError) {
        log.Line(startError->what());
        Application::ShowException(*startError);
    }
    // Dialled once the first look at the boxes, waiting in the message loop, has claimed one.
    if (dialNumber) mainWindow.DialFromCommandLine(*dialNumber);
    RunMessageLoop(mainWindow);
    if (mainThread) mainThread->Close();  // a box reader that is still about hands nothing over any more
    log.Line("程序结束");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const TCommandLine commandLine = ReadCommandLine();
    // A second copy ends here without a trace, or hands the number it was given to the
    // running copy; a mutex that cannot be made at all does not stop the first. Access denied
    // is the answer when a copy of higher standing made the mutex without granting this user
    // (an elevated copy of an earlier version). A mutex found or refused is a running copy's
    // only when that copy's main window is there.
    TSharedObjectSecurity security;
    const THandle singleInstance(CreateMutexA(security.Attributes(), TRUE, kSingleInstanceMutex));
    const DWORD made = GetLastError();
    const bool mutexTaken = made == ERROR_ALREADY_EXISTS || (!singleInstance && made == ERROR_ACCESS_DENIED);
    if (const HWND runningCopy = mutexTaken ? CopyWindow() : nullptr; runningCopy != nullptr)
        return commandLine.DialNumber ? HandOverExitCode(HandOverDial(runningCopy, *commandLine.DialNumber)) : 0;
    Application::SetTitle(kApplicationTitle);
    try {
        RunMonitor(mutexTaken, commandLine.DialNumber, commandLine.Verbose);
    } catch (const std::exception& error) {  // the main window itself could not be made
        Application::ShowException(error);
    }
    if (singleInstance && !mutexTaken) ReleaseMutex(singleInstance.Get());
    return 0;
}
