#pragma once
// The program's standard dialogs, all made by one builder so that they look alike: the
// one-line input dialog, the message dialogs of the information and warning kinds and the
// error box. Texts are code page 936; captions and buttons of the input and message
// dialogs are English on every system. Each is modal over owner (which may be hidden or
// null) and keeps the thread's messages dispatched while it is open.
#include <windows.h>

#include <string>

// Caption, prompt, an edit field of at most 255 characters that starts with value, all of
// it selected, "OK" (default) and "Cancel". On OK value gets the text entered (code page
// 936) and the result is true; on Cancel or any other dismissal value stays as it was.
bool InputQuery(HWND owner, const std::string& caption, const std::string& prompt, std::string& value);

// "Information", the information icon, the text, "OK".
void ShowInformation(HWND owner, const std::string& text);

// "Warning", the warning icon, the text, "OK" (default) and "Cancel"; true only for OK.
bool ConfirmWarning(HWND owner, const std::string& text);

// The standard error box: the application title, the error icon, the message with a full
// stop added when its last byte sorts after the full stop, "OK".
void ShowErrorBox(HWND owner, const std::string& message);

// Control ids, for whoever drives the dialogs from outside (the tests).
constexpr int kDialogTextId = 0xFFFF;  // the prompt or the message
constexpr int kDialogIconId = 20;
constexpr int kDialogEditId = 100;
