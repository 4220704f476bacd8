#pragma once
// Every record written to the CRM mailbox, each as it was written. A CRM reads the slot when
// a record's notice arrives, and by then a later write may have replaced it; the gate holds
// the mailbox's mutex, which every writer takes, and lets one writer through at a time,
// reading the slot after each. It empties the slot's first byte after each read, so that a
// record written twice is seen twice.
//
// While it holds, nobody may send the monitor a request: taking a request waits for the
// mutex too, and the gate would read it as a record.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crm/Mailbox.h"

class TMailboxGate {
public:
    TMailboxGate()
        : FMapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, kCrmMailboxName)),
          FView(FMapping ? static_cast<char*>(MapViewOfFile(FMapping, FILE_MAP_WRITE, 0, 0, kCrmMailboxSize))
                         : nullptr),
          FMutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, (std::string(kCrmMailboxName) + ".Mtx").c_str())),
          FHeld(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        if (FView == nullptr || FMutex == nullptr) {
            ADD_FAILURE() << "the mailbox cannot be opened";
            return;
        }
        FThread = std::thread([this] { Hold(); });
        WaitForSingleObject(FHeld, INFINITE);
    }
    ~TMailboxGate() {
        Stop();
        CloseHandle(FHeld);
        if (FMutex) CloseHandle(FMutex);
        if (FView) UnmapViewOfFile(FView);
        if (FMapping) CloseHandle(FMapping);
    }
    TMailboxGate(const TMailboxGate&) = delete;
    TMailboxGate& operator=(const TMailboxGate&) = delete;

    // Lets the mutex go for good and returns the records written since the gate was made,
    // oldest first.
    std::vector<std::string> Stop() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        return FRecords;
    }

private:
    // The mutex is taken by the thread that lets it go: all of it runs on the gate's thread.
    void Hold() {
        Take(WaitForSingleObject(FMutex, INFINITE));
        FView[0] = 0;
        SetEvent(FHeld);
        while (!FStop) {
            // Let go and queue for the mutex in one step: a writer already waiting gets it
            // first, and at most one write passes before the gate has it again.
            Take(SignalObjectAndWait(FMutex, FMutex, INFINITE, FALSE));
            if (FView[0] != 0) {
                FRecords.emplace_back(FView, strnlen(FView, kCrmMailboxSize));
                FView[0] = 0;
            }
            Sleep(1);
        }
        ReleaseMutex(FMutex);
    }
    // A writer that ended while holding the mutex leaves it abandoned, and it is the gate's.
    static void Take(DWORD waited) {
        EXPECT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            << "waiting for the mailbox's mutex: " << waited;
    }

    HANDLE FMapping;
    char* FView;
    HANDLE FMutex;
    HANDLE FHeld;
    std::atomic<bool> FStop{false};
    std::vector<std::string> FRecords;
    std::thread FThread;
};
