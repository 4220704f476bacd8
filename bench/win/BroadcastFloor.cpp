// The floor that the CRM link's times are compared with: the bare cost of the same system
// calls between minimal processes in the same prefix, each owning at most one hidden
// top-level window and nothing else.
//
//   broadcast_floor echo        answers every ping broadcast with a pong broadcast that
//                               carries the time the ping arrived; ends on WM_CLOSE
//   broadcast_floor ping N      waits for an echo, makes N ping-pongs, and prints the
//                               medians of the round trip (two broadcasts) and of one
//                               broadcast's way (ping sent to ping received):
//                               "floor: round trip median R ms, one broadcast median B ms"
//   broadcast_floor post N GO   owns no window and posts N pings, each when the event named
//                               GO is set, each carrying the time it was posted: the
//                               benchmark that sets GO times them where they arrive, among
//                               the windows that were there before
#include <windows.h>
#include <imm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Clock.h"
#include "common/win32/TickCount64.h"

namespace {

constexpr const char* kEchoClass = "BroadcastFloorEcho";
constexpr const char* kPingClass = "BroadcastFloorPing";
constexpr int kWarmUp = 50;

UINT gPing;
UINT gPong;
HWND gSelf;
LPARAM gArrival;  // the ping's arrival time, as the pong carried it
bool gPonged;

LRESULT CALLBACK EchoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == gPing && reinterpret_cast<HWND>(wParam) != window) {
        // Only the low bits travel in a 32-bit LPARAM; the difference is taken in the same width.
        PostMessageA(HWND_BROADCAST, gPong, reinterpret_cast<WPARAM>(window), static_cast<LPARAM>(Now()));
        return 0;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK PingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == gPong && reinterpret_cast<HWND>(wParam) != window) {
        gArrival = lParam;
        gPonged = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* className, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    return CreateWindowExA(WS_EX_TOOLWINDOW, className, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

int Echo() {
    gSelf = MakeWindow(kEchoClass, &EchoProcedure);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

// Until the pong arrives; false after 30 s without one.
bool AwaitPong() {
    const ULONGLONG deadline = GetTickCount64() + 30000;
    MSG message;
    while (!gPonged) {
        if (GetTickCount64() > deadline) return false;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        else MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    }
    return true;
}

int Ping(int count) {
    gSelf = MakeWindow(kPingClass, &PingProcedure);
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (FindWindowA(kEchoClass, nullptr) == nullptr) {
        if (GetTickCount64() > deadline) {
            std::printf("no echo process\n");
            return 1;
        }
        Sleep(20);
    }
    std::vector<double> trips, ways;
    for (int i = -kWarmUp; i < count; ++i) {
        gPonged = false;
        const LONGLONG sent = Now();
        PostMessageA(HWND_BROADCAST, gPing, reinterpret_cast<WPARAM>(gSelf), 0);
        if (!AwaitPong()) {
            std::printf("no pong\n");
            return 1;
        }
        const LONGLONG back = Now();
        if (i < 0) continue;
        trips.push_back(Milliseconds(back - sent));
        ways.push_back(
            Milliseconds(static_cast<LONGLONG>(static_cast<ULONG_PTR>(gArrival) - static_cast<ULONG_PTR>(sent))));
    }
    std::sort(trips.begin(), trips.end());
    std::sort(ways.begin(), ways.end());
    std::printf("floor: round trip median %.3f ms, one broadcast median %.3f ms\n", trips[trips.size() / 2],
                ways[ways.size() / 2]);
    return 0;
}

// Long enough for any call that a benchmark times between two pings on a loaded machine; a
// poster whose benchmark has gone must still end.
constexpr DWORD kPostPatience = 600000;

int Post(int count, const char* go) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, go);
    if (event == nullptr) {
        std::printf("no event named %s\n", go);
        return 1;
    }
    int posted = 0;
    while (posted < count && WaitForSingleObject(event, kPostPatience) == WAIT_OBJECT_0) {
        PostMessageA(HWND_BROADCAST, gPing, 0, static_cast<LPARAM>(Now()));
        ++posted;
    }
    CloseHandle(event);
    if (posted == count) return 0;
    std::printf("asked for %d pings of %d\n", posted, count);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    ImmDisableIME(static_cast<DWORD>(-1));  // one window per process, no IME window beside it
    gPing = RegisterWindowMessageA("BroadcastFloorPing");
    gPong = RegisterWindowMessageA("BroadcastFloorPong");
    if (argc == 2 && std::strcmp(argv[1], "echo") == 0) return Echo();
    if (argc == 3 && std::strcmp(argv[1], "ping") == 0) return Ping(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "post") == 0) return Post(std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: broadcast_floor echo | broadcast_floor ping N | broadcast_floor post N GO\n");
    return 2;
}
