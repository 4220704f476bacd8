#pragma once
// Resource identifiers of CallMonitor.exe, shared by the resource script and the code.

// Icons. The lowest identifier is the program's own icon, which Explorer shows: the
// orange-red heart, also the tray picture while a box is present.
#define IDI_BOX_PRESENT 1
#define IDI_NO_BOX 2       // the same heart in grey: the tray picture while no box is present
#define IDI_MAIN_WINDOW 3  // the main window's icon: a desk telephone with display and keypad

// The popup menu's 32 x 32 images: image list index i is IDB_MENU_IMAGE_0 + i
// (0 help, 1 exit, 2 dial test, 3 outside-line number, 4 incoming-call test,
// 5 show window, 6 signal level, 7 call journal).
#define IDB_MENU_IMAGE_0 100
#define MENU_IMAGE_COUNT 8
