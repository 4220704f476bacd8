#include "MenuLayout.h"

#include <memory>
#include <stdexcept>

#include "common/win32/Text.h"

namespace {
struct TBitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
}  // namespace

TMenuLayout::TMenuLayout(const std::vector<TEntry>& entries) {
    static const wchar_t* const kClass = L"CallMonitorTestMenuOwner";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &TMenuLayout::Measure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    RegisterClassW(&windowClass);  // fails harmlessly when it already exists
    const HWND owner = CreateWindowW(kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                     nullptr);
    if (owner == nullptr) throw std::runtime_error("cannot make the menu's owner window");
    SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    FMenu = CreatePopupMenu();
    std::vector<std::unique_ptr<std::remove_pointer_t<HBITMAP>, TBitmapDeleter>> images;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const TEntry& entry = entries[index];
        std::wstring caption = GbkToWide(entry.Caption);
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        if (entry.Caption.empty()) {
            item.fMask = MIIM_FTYPE;
            item.fType = MFT_SEPARATOR;
        } else {
            item.fMask = MIIM_STRING | MIIM_ID;
            item.wID = static_cast<UINT>(index + 1);
            item.dwTypeData = caption.data();
            if (entry.ImageSide > 0) {
                images.emplace_back(CreateBitmap(entry.ImageSide, entry.ImageSide, 1, 32, nullptr));
                item.fMask |= MIIM_BITMAP;
                item.hbmpItem = images.back().get();
            }
        }
        InsertMenuItemW(FMenu, static_cast<UINT>(index), TRUE, &item);
    }
    // The menu is measured and closed from its own idle notice (WM_ENTERIDLE), once it is shown.
    TrackPopupMenu(FMenu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner, nullptr);
    DestroyMenu(FMenu);
    DestroyWindow(owner);
    if (FEntries.size() != entries.size()) throw std::runtime_error("the test's copy of the menu was not measured");
}

LRESULT CALLBACK TMenuLayout::Measure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* layout = reinterpret_cast<TMenuLayout*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU && layout != nullptr && layout->FEntries.empty()) {
        const auto menuWindow = reinterpret_cast<HWND>(lParam);
        RECT frame{};
        GetWindowRect(menuWindow, &frame);
        layout->FWindowSize = {frame.right - frame.left, frame.bottom - frame.top};
        const int count = GetMenuItemCount(layout->FMenu);
        for (int index = 0; index < count; ++index) {
            RECT entry{};
            GetMenuItemRect(nullptr, layout->FMenu, static_cast<UINT>(index), &entry);
            OffsetRect(&entry, -frame.left, -frame.top);
            layout->FEntries.push_back(entry);
        }
        EndMenu();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

POINT TMenuLayout::EntryCentre(HWND menuWindow, std::size_t index) const {
    RECT frame{};
    GetWindowRect(menuWindow, &frame);
    const RECT& entry = FEntries.at(index);
    return {frame.left + (entry.left + entry.right) / 2, frame.top + (entry.top + entry.bottom) / 2};
}
