/*
 * Builds the tray menu from one table, then lets callers grey entries and pop it up. The
 * constructor first loads the images into FImages, blended with the menu's colour, then inserts
 * the entries from top to bottom, each taking its image by index. The menu refers to bitmaps that
 * FImages owns, so they must live as long as it does.
 */
#include "app/win32/TrayMenu.h"

#include <algorithm>
#include <string>

#include "app/win32/resource.h"
#include "common/win32/Text.h"
#include "common/win32/WindowsError.h"

// A null caption makes the separator; an entry with a caption needs an image index from 0 to
// MENU_IMAGE_COUNT - 1, as it is used unchecked.
const std::array<TMenuEntry, 11> kTrayMenuEntries = {{
    {cmTestIncomingCall, "来电测试", "模拟有电话打进，ZarvelCRM来电功能是否正常", 4},
    {cmTestDial, "拨号测试", "拨外线请在外线号码和要拨电话号码之间以小写逗号,分割，如：0,028-64208800", 2},
    {cmSeparatorAfterDialTest, nullptr, nullptr, -1},
    {cmOutsideLineNumber, "设置拨外线号码", nullptr, 3},
    {cmSignalLevel, "来电信号强弱设置",
     "用于各个地方传送电话号码的信号水平有强弱之分，如果不正确选择信号强弱，则无法获取正确的电话号码，"
     "如果能够获取正确的电话号码不需要改变设置",
     6},
    {cmSeparatorAfterSignalLevel, nullptr, nullptr, -1},
    {cmShowWindow, "显示窗体", nullptr, 5},
    {cmCallJournal, "通话记录", nullptr, 7},
    {cmHelp, "帮 助", nullptr, 0},
    {cmSeparatorBeforeExit, nullptr, nullptr, -1},
    {cmExit, "退 出", nullptr, 1},
}};

namespace {
// Windows XP and Wine copy a menu image as it stands, without its alpha channel: its
// transparent pixels would show black. The images are laid onto the menu's colour instead.
// They are 32-bit with premultiplied alpha, so each pixel takes the ground's share left over.
TGdiHandle<HBITMAP> LoadOntoMenuColour(HINSTANCE resources, int id) {
    TGdiHandle<HBITMAP> image(
        static_cast<HBITMAP>(LoadImageW(resources, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    DIBSECTION dib{};
    // An image that failed to load, or is not 32-bit, goes back as it is.
    if (!image || GetObjectW(image.Get(), sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBitsPixel != 32) return image;
    const COLORREF ground = GetSysColor(COLOR_MENU);
    const BYTE groundBgr[3] = {GetBValue(ground), GetGValue(ground), GetRValue(ground)};
    auto* pixel = static_cast<BYTE*>(dib.dsBm.bmBits);
    // Rows of 32-bit pixels have no padding, so one running pointer covers the image.
    const std::size_t count = static_cast<std::size_t>(dib.dsBm.bmWidth) * static_cast<std::size_t>(dib.dsBm.bmHeight);
    for (std::size_t index = 0; index < count; ++index, pixel += 4) {
        const unsigned left = 255u - pixel[3];
        for (int channel = 0; channel < 3; ++channel) {
            // Adding 127 rounds to nearest: alpha 128 leaves 127, and a ground of 240 gives 30607
            // / 255 = 120.
            const unsigned groundShare = (left * groundBgr[channel] + 127) / 255;
            pixel[channel] = static_cast<BYTE>(std::min(255u, pixel[channel] + groundShare));
        }
        pixel[3] = 255;
    }
    return image;
}
}  // namespace

TTrayMenu::TTrayMenu(HINSTANCE resources) : FMenu(CreatePopupMenu()) {
    if (!FMenu) throw TWindowsError("CreatePopupMenu");
    // A failed load still takes its place in FImages, so later indexes stay right.
    for (int index = 0; index < MENU_IMAGE_COUNT; ++index)
        FImages.push_back(LoadOntoMenuColour(resources, IDB_MENU_IMAGE_0 + index));
    UINT position = 0;
    for (const TMenuEntry& entry : kTrayMenuEntries) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_DATA;
        item.wID = entry.Command;
        item.fState = MFS_ENABLED;
        // Only the pointer is stored, which holds because the hints are string literals.
        item.dwItemData = reinterpret_cast<ULONG_PTR>(entry.Hint);
        // Declared out here because dwTypeData points into it until the insertion.
        std::wstring caption;
        if (entry.Caption == nullptr) {
            item.fType = MFT_SEPARATOR;
        } else {
            caption = GbkToWide(entry.Caption);
            item.fType = MFT_STRING;
            item.fMask |= MIIM_STRING | MIIM_BITMAP;
            item.dwTypeData = caption.data();
            item.hbmpItem = FImages[static_cast<std::size_t>(entry.Image)].Get();
        }
        if (!InsertMenuItemW(FMenu.Get(), position++, TRUE, &item)) throw TWindowsError("InsertMenuItemW");
    }
}

void TTrayMenu::SetEnabled(TMenuCommand command, bool enabled) {
    EnableMenuItem(FMenu.Get(), command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TTrayMenu::Popup(HWND owner, POINT at) const {
    TrackPopupMenu(FMenu.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
}
