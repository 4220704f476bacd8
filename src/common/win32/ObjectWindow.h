#pragma once
// The window procedure of a window that belongs to an object: CreateWindowEx gets the
// object as its creation parameter, and the object's WndProc handles every message once
// the window is its own (Owner::Window() returns it). Creation messages before that go to
// the default procedure. An exception that escapes WndProc is shown in the standard error
// box and the program carries on.
#include <windows.h>

#include "common/win32/Application.h"

template <typename Owner, auto DefaultProcedure>
LRESULT CALLBACK ObjectWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // lpCreateParams lies at the same place in CREATESTRUCTA and CREATESTRUCTW.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr || owner->Window() != window) return DefaultProcedure(window, message, wParam, lParam);
    return Application::Guarded([&] { return owner->WndProc(message, wParam, lParam); });
}

// Registers className (once; a second registration fails harmlessly) and makes a hidden
// window of it that belongs to owner. parent nullptr gives a top-level window, which
// broadcasts reach; HWND_MESSAGE gives a message-only one, which they do not.
template <typename Owner>
HWND CreateHiddenObjectWindow(const char* className, Owner* owner, DWORD exStyle, DWORD style, HWND parent) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &ObjectWindowProcedure<Owner, DefWindowProcA>;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    return CreateWindowExA(exStyle, className, "", style, 0, 0, 0, 0, parent, nullptr, instance, owner);
}
