/*
 * Opens a popup menu once in this process and records where each entry lies relative to the menu
 * window, so that entries of a same-sized menu elsewhere can be found from that window's position
 * alone. The constructor blocks in TrackPopupMenu while the menu's modal loop calls Measure, which
 * fills the size and entries and ends the menu. Only then are the caption offsets worked out.
 */
#include "MenuLayout.h"

#include <stdexcept>

#include "ModalDeadline.h"

TMenuLayout::TMenuLayout(HMENU menu) : FMenu(menu) {
    static const wchar_t* const kClass = L"CallMonitorTestMenuOwner";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &TMenuLayout::Measure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    RegisterClassW(&windowClass);  // fails harmlessly when it already exists
    const HWND owner =
        CreateWindowW(kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (owner == nullptr) throw std::runtime_error("cannot make the menu's owner window");
    // Set only after creation, so the messages sent while the window is made find null in Measure
    // and go to DefWindowProcW.
    SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    // The menu is measured and closed from its own idle notice (WM_ENTERIDLE), once it is shown.
    {
        const TModalDeadline deadline("the test's copy of the menu");
        TrackPopupMenu(FMenu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner, nullptr);
    }
    DestroyWindow(owner);
    if (FEntries.size() != static_cast<std::size_t>(GetMenuItemCount(FMenu)))
        throw std::runtime_error("the test's copy of the menu was not measured");

    // The caption follows the room for a check mark and the entry's image, if any.
    for (int index = 0; index < GetMenuItemCount(FMenu); ++index) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_BITMAP;
        GetMenuItemInfoW(FMenu, static_cast<UINT>(index), TRUE, &item);
        BITMAP image{};
        if (item.hbmpItem != nullptr) GetObjectW(item.hbmpItem, sizeof image, &image);
        // Without an image bmWidth stays 0; with a 16-pixel image and a 13-pixel check mark the
        // caption begins at 16 + 13 + 8 = 37.
        FCaptionOffsets.push_back(image.bmWidth + GetSystemMetrics(SM_CXMENUCHECK) + 8);
    }
}

LRESULT CALLBACK TMenuLayout::Measure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* layout = reinterpret_cast<TMenuLayout*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The check for no entries yet keeps a repeated idle notice from appending the rectangles
    // twice.
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU && layout != nullptr && layout->FEntries.empty()) {
        const auto menuWindow = reinterpret_cast<HWND>(lParam);
        RECT frame{};
        GetWindowRect(menuWindow, &frame);
        layout->FWindowSize = {frame.right - frame.left, frame.bottom - frame.top};
        const int count = GetMenuItemCount(layout->FMenu);
        for (int index = 0; index < count; ++index) {
            RECT entry{};
            GetMenuItemRect(nullptr, layout->FMenu, static_cast<UINT>(index), &entry);
            // GetMenuItemRect answers in screen coordinates: with the frame's left at 100, an
            // entry at 103 is stored as 3.
            OffsetRect(&entry, -frame.left, -frame.top);
            layout->FEntries.push_back(entry);
        }
        EndMenu();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

RECT TMenuLayout::EntryRect(HWND menuWindow, std::size_t index) const {
    RECT frame{};
    GetWindowRect(menuWindow, &frame);
    // Throws std::out_of_range for an index past the last measured entry.
    RECT entry = FEntries.at(index);
    OffsetRect(&entry, frame.left, frame.top);
    return entry;
}

POINT TMenuLayout::EntryCentre(HWND menuWindow, std::size_t index) const {
    const RECT entry = EntryRect(menuWindow, index);
    return {(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
}
