// The handle owners: what they close, when, and what they never close.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/win32/Handles.h"
#include "doubles/CaseName.h"

namespace {

// A kind of handle whose closes are written down: small numbers, 0 and -1 as "no handle".
std::vector<int> closed;
struct TRecordedTraits {
    using Type = int;
    static constexpr Type None = 0;
    // Two values count as no handle, though None is only 0, so an owner given -1 must be judged by
    // Valid and not by comparison with None.
    static bool Valid(Type handle) { return handle != 0 && handle != -1; }
    static void Close(Type handle) { closed.push_back(handle); }
};
using TRecorded = TOwnedHandle<TRecordedTraits>;

struct TOwnershipCase {
    const char* Name;
    // A plain function pointer, so the lambdas below capture nothing and reach the recorded closes
    // only through the shared list.
    void (*Steps)();
    std::vector<int> Closed;  // in order, once the steps and every owner are done
};

const TOwnershipCase kOwnershipCases[] = {
    {"ClosedOnceWhenItGoes", [] { TRecorded owner(1); }, {1}},
    {"MovedOwnerClosesNothing",
     [] {
         TRecorded first(1);
         TRecorded second(std::move(first));
         EXPECT_FALSE(first.Valid());
         // Both owners go at the end of the steps, yet only the second still holds 1, which gives
         // {1} and not {1, 1}.
         EXPECT_EQ(second.Get(), 1);
     },
     {1}},
    {"MoveAssignmentClosesTheTargetsOwnFirst",
     [] {
         TRecorded target(1);
         TRecorded source(2);
         target = std::move(source);
         // The moment matters here: an assignment that merely swapped the handles would also end
         // with {1, 2}, because source goes before target, but nothing would be closed yet at this
         // line.
         EXPECT_EQ(closed, std::vector<int>{1});
     },
     {1, 2}},
    {"MoveIntoItselfKeepsTheHandle",
     [] {
         TRecorded owner(1);
         TRecorded& same = owner;
         owner = std::move(same);
         EXPECT_EQ(owner.Get(), 1);
     },
     {1}},
    {"ResetClosesTheOldAndKeepsTheNew",
     [] {
         TRecorded owner(1);
         owner.Reset(2);
         EXPECT_EQ(closed, std::vector<int>{1});
         // Closes 2 and leaves the owner empty, so its destructor adds no second 2 to the list.
         owner.Reset();
         EXPECT_FALSE(owner.Valid());
     },
     {1, 2}},
    {"ResetToTheSameHandleClosesNothing",
     [] {
         TRecorded owner(1);
         // Closing first and storing afterwards would leave the owner with a dead handle and
         // record 1 twice.
         owner.Reset(1);
         EXPECT_TRUE(closed.empty());
     },
     {1}},
    {"ReleasedHandleIsNotClosed",
     [] {
         TRecorded owner(1);
         EXPECT_EQ(owner.Release(), 1);
     },
     {}},
    {"NoHandleValuesAreNeverClosed",
     [] {
         TRecorded none(0);
         TRecorded invalid(-1);
         // Each owner swaps one empty value for the other, so neither the old nor the new value
         // may reach Close.
         invalid.Reset(0);
         none.Reset(-1);
         EXPECT_FALSE(none);
         EXPECT_FALSE(invalid);
     },
     {}},
};

class Ownership : public ::testing::TestWithParam<TOwnershipCase> {};

TEST_P(Ownership, ClosesEachHandleOnce) {
    // The list is shared by all cases, so closes left from an earlier one would be counted here.
    closed.clear();
    // The owners are locals of the steps, so their destructors have run by the time this call
    // returns.
    GetParam().Steps();
    EXPECT_EQ(closed, GetParam().Closed);
}

INSTANTIATE_TEST_SUITE_P(Handles, Ownership, ::testing::ValuesIn(kOwnershipCases), CaseName{});

// Tells by the handle's value alone, which Windows may give to a new object after a close; check
// right after closing, with nothing opened in between.
bool IsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// The kernel's two "no handle" answers, and a real event that its owner closes.
TEST(KernelHandle, ClosesARealObjectAndTakesNeitherNoHandleValueForOne) {
    EXPECT_FALSE(THandle(nullptr).Valid());
    EXPECT_FALSE(THandle(INVALID_HANDLE_VALUE).Valid());  // also the process's own pseudo handle

    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        THandle event(raw);
        EXPECT_TRUE(event.Valid());
        THandle moved(std::move(event));
        // Still open after the move, so a later close can only come from an owner's destructor.
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
}

// A font is deleted and an icon destroyed, each by its own call.
TEST(GdiHandle, DeletesFontsAndDestroysIcons) {
    HFONT rawFont = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    ASSERT_NE(rawFont, nullptr);
    { TGdiHandle<HFONT> font(rawFont); }
    // GetObjectType answers 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(rawFont), 0u);

    // One bit a pixel: 16 * 16 / 8 = 32 bytes for each mask.
    const BYTE andMask[16 * 16 / 8] = {}, xorMask[16 * 16 / 8] = {};
    HICON rawIcon = CreateIcon(nullptr, 16, 16, 1, 1, andMask, xorMask);
    ASSERT_NE(rawIcon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(rawIcon, &info));
    // GetIconInfo makes new bitmaps that belong to the caller; destroying the icon does not free
    // them.
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    { TGdiHandle<HICON> icon(rawIcon); }
    EXPECT_FALSE(GetIconInfo(rawIcon, &info));
}

}  // namespace
