#pragma once
// The application's title and its standard error box. Window procedures run their
// handlers through Guarded: an exception may not cross the system's dispatch code, so it
// is caught there, shown, and the program carries on with the next message.
#include <windows.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace Application {

void SetTitle(const std::string& title);  // code page 936
const std::string& Title();

// The standard error box (ShowErrorBox) without an owner.
void ShowException(const std::exception& error);

template <typename Handler>
LRESULT Guarded(Handler&& handler) noexcept {
    try {
        return handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    return 0;
}

}  // namespace Application
