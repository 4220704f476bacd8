// Under Wine, Windows' ANSI code page follows the Unix locale, and a locale that is not
// generated falls back to code page 1252 without a word. A run meant for one system language
// names its code page in CALLMONITOR_CODE_PAGE; every Windows test binary checks it before its
// first test, so that a missing locale fails the run instead of proving the wrong thing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Variable(const char* name) {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

class TCodePageCheck : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string wanted = Variable("CALLMONITOR_CODE_PAGE");
        if (wanted.empty()) return;
        ASSERT_EQ(std::to_string(GetACP()), wanted)
            << "this run is meant for Windows code page " << wanted << " but the locale \"" << Variable("LC_ALL")
            << "\" gave another: scripts/install-deps generates the locales the tests need";
    }
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new TCodePageCheck);

}  // namespace
