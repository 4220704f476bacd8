#include "common/win32/Application.h"

#include "common/Exception.h"
#include "common/win32/StandardDialogs.h"
#include "common/win32/Text.h"

namespace {
std::string& TitleText() {
    static std::string title;
    return title;
}
}  // namespace

namespace Application {

void SetTitle(const std::string& title) { TitleText() = title; }

const std::string& Title() { return TitleText(); }

void ShowException(const std::exception& error) {
    try {
        ShowErrorBox(nullptr, error.what());
    } catch (const std::exception&) {
        // No dialog could be made (out of resources): the system's own box may still come up.
        const std::wstring text = GbkToWide(ErrorBoxText(error.what()));
        const std::wstring caption = GbkToWide(Title());
        MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
}

}  // namespace Application
