/*
 * Builds a native popup menu from a fixed table of captions, hints and picture numbers, and shows
 * it at a screen point. The constructor loads the pictures first and then turns each table row
 * into a menu item, so a captioned row's Image has to index a loaded picture. The menu only
 * borrows the bitmaps; the destructor frees them once the menu is gone.
 */
#include "app/win32/PopupMenu1.h"

#include <string>

#include "app/win32/resource.h"
#include "common/win32/Text.h"

const std::array<TMenuEntry, 10> kPopupMenu1Entries = {{
    {cmN4, "来电测试", "模拟有电话打进，ZarvelCRM来电功能是否正常", 4},
    {cmN7, "拨号测试", "拨外线请在外线号码和要拨电话号码之间以小写逗号,分割，如：0,028-64208800", 2},
    {cmN5, nullptr, nullptr, -1},
    {cmN8, "设置拨外线号码", nullptr, 3},
    {cmN10, "来电信号强弱设置",
     "用于各个地方传送电话号码的信号水平有强弱之分，如果不正确选择信号强弱，则无法获取正确的电话号码，"
     "如果能够获取正确的电话号码不需要改变设置",
     6},
    {cmN6, nullptr, nullptr, -1},
    {cmN9, "显示窗体", nullptr, 5},
    {cmN1, "帮 助", nullptr, 0},
    {cmN2, nullptr, nullptr, -1},
    {cmN3, "退 出", nullptr, 1},
}};

TPopupMenu1::TPopupMenu1(HINSTANCE resources) : FMenu(CreatePopupMenu()) {
    // The resources must be numbered in sequence from IDB_MENU_IMAGE_0. A failed load keeps its
    // slot as null, so later pictures still match the table.
    for (int index = 0; index < MENU_IMAGE_COUNT; ++index)
        FImages.push_back(static_cast<HBITMAP>(LoadImageW(resources, MAKEINTRESOURCEW(IDB_MENU_IMAGE_0 + index),
                                                          IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    UINT position = 0;
    for (const TMenuEntry& entry : kPopupMenu1Entries) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_DATA;
        item.wID = entry.Command;
        item.fState = MFS_ENABLED;
        item.dwItemData = reinterpret_cast<ULONG_PTR>(entry.Hint);
        // Declared outside the else, so that the text dwTypeData points at lives until
        // InsertMenuItemW has copied it.
        std::wstring caption;
        if (entry.Caption == nullptr) {
            item.fType = MFT_SEPARATOR;
        } else {
            caption = GbkToWide(entry.Caption);
            item.fType = MFT_STRING;
            item.fMask |= MIIM_STRING | MIIM_BITMAP;
            item.dwTypeData = caption.data();
            item.hbmpItem = FImages[static_cast<std::size_t>(entry.Image)];
        }
        InsertMenuItemW(FMenu, position++, TRUE, &item);
    }
}

TPopupMenu1::~TPopupMenu1() {
    DestroyMenu(FMenu);
    for (HBITMAP image : FImages)
        if (image != nullptr) DeleteObject(image);
}

void TPopupMenu1::SetEnabled(TMenuCommand command, bool enabled) {
    EnableMenuItem(FMenu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// Without TPM_RETURNCMD the choice reaches owner as a WM_COMMAND.
void TPopupMenu1::Popup(HWND owner, POINT at) const {
    TrackPopupMenu(FMenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
}
