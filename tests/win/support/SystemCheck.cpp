// A run of the Windows tests meant for one kind of system names what it wants:
// CALLMONITOR_CODE_PAGE, the ANSI code page (under Wine it follows the Unix locale, and a
// locale that is not generated falls back to 1252 without a word), and CALLMONITOR_DPI, the
// screen's resolution (the prefix's LogPixels). Every Windows test binary checks both before
// its first test, so that a run on the wrong system fails instead of proving the wrong thing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Variable(const char* name) {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

int ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

class TSystemCheck : public ::testing::Environment {
public:
    void SetUp() override {
        std::string wrong;
        const std::string codePage = Variable("CALLMONITOR_CODE_PAGE");
        if (!codePage.empty() && std::to_string(GetACP()) != codePage) {
            wrong += "this run is meant for Windows code page " + codePage + " but the locale \"" + Variable("LC_ALL") +
                     "\" gave " + std::to_string(GetACP()) + ": scripts/install-deps generates the locales it needs\n";
        }
        const std::string dpi = Variable("CALLMONITOR_DPI");
        if (!dpi.empty() && std::to_string(ScreenDpi()) != dpi) {
            wrong += "this run is meant for a screen at " + dpi + " DPI but has " + std::to_string(ScreenDpi()) +
                     ": scripts/wine-run --start --dpi sets it\n";
        }
        ASSERT_TRUE(wrong.empty()) << wrong << "no test runs on the wrong system";
    }
};

[[maybe_unused]] const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new TSystemCheck);

}  // namespace
