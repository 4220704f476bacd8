// The one shape of a failed Windows call: "operation: [code] text".
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "common/win32/WindowsError.h"
#include "doubles/CaseName.h"

namespace {

struct TShapeCase {
    const char* Name;
    const char* Operation;
    DWORD Code;
    const char* SystemText;
    const char* Expected;
};

const TShapeCase kShapeCases[] = {
    {"KnownCode", "CreateFileMappingA", 5, "Access is denied.\r\n", "CreateFileMappingA: [5] Access is denied."},
    {"LineBreakAndBlanksCut", "MapViewOfFile", 8, "Not enough memory.  \r\n\r\n",
     "MapViewOfFile: [8] Not enough memory."},
    {"LineInsideKept", "Op", 1, "First.\r\nSecond.\r\n", "Op: [1] First.\r\nSecond."},
    {"LargeCodeInDecimal", "HidD_SetFeature", 0x48F, "The device is not connected.\r\n",
     "HidD_SetFeature: [1167] The device is not connected."},
    {"UnknownCode", "Op", 0x2FFFFFFF, "", "Op: [805306367] unknown error"},
    {"FailedWithoutACode", "Shell_NotifyIconW(NIM_ADD)", 0, "The operation completed successfully.\r\n",
     "Shell_NotifyIconW(NIM_ADD): [0] no error code given"},
};

class Shape : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(Shape, OperationCodeAndTextWithoutTheLineBreak) {
    const TShapeCase& row = GetParam();
    EXPECT_EQ(FailedCallText(row.Operation, row.Code, row.SystemText), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(FailedCall, Shape, ::testing::ValuesIn(kShapeCases), CaseName{});

// The text is the system's own for the code; one the system does not know has none.
TEST(FailedCall, TakesTheSystemsTextForTheCode) {
    const std::string system = SystemMessageText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(system.empty());
    const std::string text = FailedCallText("CreateFileA", ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text.rfind("CreateFileA: [2] ", 0), 0u) << text;
    EXPECT_NE(text.size(), std::string("CreateFileA: [2] ").size());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(system.rfind(text.substr(17), 0), 0u) << text;

    EXPECT_EQ(SystemMessageText(0x2FFFFFFF), "");
    EXPECT_EQ(FailedCallText("Op", 0x2FFFFFFF), "Op: [805306367] unknown error");
}

// Right after a failed call, the exception tells that call with the thread's last error; a
// text fixed for the person shown stays the message, the call travels beside it.
TEST(FailedCall, ExceptionTellsTheCallBesideAFixedText) {
    ASSERT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "CallMonitor test: no such mutex"), nullptr);
    const TWindowsError told("OpenMutexA");
    EXPECT_EQ(told.Code(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::string(told.what()), FailedCallText("OpenMutexA", ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(told.Call(), told.what());

    const TWindowsError fixed("创建互斥对象失败", "CreateMutexA", ERROR_INVALID_HANDLE);
    EXPECT_EQ(std::string(fixed.what()), "创建互斥对象失败");
    EXPECT_EQ(fixed.Call(), FailedCallText("CreateMutexA", ERROR_INVALID_HANDLE));
}

}  // namespace
