#pragma once
// A modal loop that a test runs on its own thread (a dialog, a popup menu) while another
// thread or program drives it, bounded by a deadline. A dialog that never showed, or that its
// driver could not close, would keep the loop, and the test, waiting until ctest's timeout
// ends the whole test program without a word. Past the deadline the test fails, naming what
// stayed open, and the loop is ended: a popup menu's by WM_CANCELMODE (what EndMenu posts), a
// dialog's by WM_QUIT, which it posts again. A loop that does not end even then ends the test
// program, saying why.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "WaitUntil.h"

// Time for a modal loop of a test: a dialog's driver waits kPatience for it to show.
inline const DWORD kModalDeadline = 2 * kPatience;

class TModalDeadline {
public:
    // Made on the thread that runs the loop, before the loop; `what` names it in the failure.
    explicit TModalDeadline(std::string what, DWORD timeoutMs = kModalDeadline)
        : FWhat(std::move(what)), FLoopThread(GetCurrentThreadId()),
          FEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr)), FWatch([this, timeoutMs] { Watch(timeoutMs); }) {}
    // Made after the loop has ended.
    ~TModalDeadline() {
        SetEvent(FEnded);
        FWatch.join();
        CloseHandle(FEnded);
        // What ended the loop, and was left or posted again, must not end the next loop of this thread.
        MSG left;
        if (FExpired)
            for (const UINT message : {WM_CANCELMODE, WM_QUIT})
                while (PeekMessageW(&left, nullptr, message, message, PM_REMOVE)) {
                }
    }
    TModalDeadline(const TModalDeadline&) = delete;
    TModalDeadline& operator=(const TModalDeadline&) = delete;

private:
    void Watch(DWORD timeoutMs) {
        if (WaitForSingleObject(FEnded, timeoutMs) != WAIT_TIMEOUT) return;
        FExpired = true;
        ADD_FAILURE() << FWhat << " was still open after " << timeoutMs / 1000.0 << " s: the test closed it";
        PostThreadMessageW(FLoopThread, WM_CANCELMODE, 0, 0);
        PostThreadMessageW(FLoopThread, WM_QUIT, 0, 0);
        if (WaitForSingleObject(FEnded, kPatience) != WAIT_TIMEOUT) return;
        std::fprintf(stderr, "%s was still open after %g s and did not end when told to: the test program ends here\n",
                     FWhat.c_str(), (timeoutMs + kPatience) / 1000.0);
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::string FWhat;
    DWORD FLoopThread;
    HANDLE FEnded;
    std::atomic<bool> FExpired{false};
    std::thread FWatch;  // last: it uses the members above
};
