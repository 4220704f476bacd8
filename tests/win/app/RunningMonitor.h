#pragma once
// The real CallMonitor.exe started for a test, and the CRM's side of its mailbox.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CrmPeer.h"
#include "WaitUntil.h"
#include "crm/Mailbox.h"

inline constexpr const wchar_t* kMainWindowClass = L"TfrmArdwen";

inline bool MailboxExists() {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, kCrmMailboxName);
    if (mapping != nullptr) CloseHandle(mapping);
    return mapping != nullptr;
}

// The lines of a main window's log list, read from another process.
inline std::vector<std::wstring> LogLines(HWND mainWindow) {
    std::vector<std::wstring> lines;
    const HWND list = FindWindowExW(mainWindow, nullptr, L"LISTBOX", nullptr);
    const LRESULT count = list != nullptr ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring line(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(line);
    }
    return lines;
}

class RunningMonitor : public ::testing::Test {
protected:
    // Starts the monitor (the one built here, or a copy of it) and connects to its mailbox
    // once it is open. The mailbox exists before only when the test made it.
    void StartMonitor(bool mailboxMadeBefore = false, const std::wstring& program = BuiltProgram(CALLMONITOR_EXE),
                      std::vector<std::wstring> arguments = {}) {
        if (!mailboxMadeBefore) {
            ASSERT_FALSE(MailboxExists()) << "another monitor runs in this Wine prefix";
        }
        Program = std::make_unique<TChildProcess>(program, std::move(arguments));
        const bool opened = WaitUntil(
            [this] { return Program->Wait(0) || (MailboxExists() && !Program->Windows(kMainWindowClass).empty()); });
        ASSERT_FALSE(Program->Wait(0)) << "the monitor ended at start";
        ASSERT_TRUE(opened) << "the monitor did not open its mailbox";
        Peer = std::make_unique<TCrmPeer>();
    }

    // Closes the main window, as the exit command does, and waits for the program's end.
    bool CloseMonitor() {
        for (HWND window : Program->Windows(kMainWindowClass)) PostMessageW(window, WM_CLOSE, 0, 0);
        return Program->Wait(kPatience);
    }

    void TearDown() override {
        if (Program) Program->Stop(kMainWindowClass);
    }

    std::unique_ptr<TChildProcess> Program;
    std::unique_ptr<TCrmPeer> Peer;
};
