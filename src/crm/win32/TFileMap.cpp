#include "crm/win32/TFileMap.h"

#include "common/Exception.h"
#include "common/win32/MessageFilter.h"
#include "common/win32/ObjectWindow.h"
#include "common/win32/SharedObjectSecurity.h"
#include "common/win32/WindowsError.h"
#include "crm/MailboxSlot.h"

namespace {
constexpr const char* kWindowClass = "TFileMapWindow";
constexpr const char* kMessageSuffix = "Synch-Now";
constexpr const char* kMutexSuffix = ".Mtx";

// The mapping may be smaller than agreed, or made by someone else: the view's real size
// bounds every read and write.
std::size_t RealViewBytes(const void* view) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(view, &info, sizeof info) == 0) return 0;
    return info.RegionSize -
           (static_cast<const std::uint8_t*>(view) - static_cast<const std::uint8_t*>(info.BaseAddress));
}
}  // namespace

TFileMap::TFileMap(std::uint32_t size)
    : FMapName(kDefaultMapName), FMessageName(FMapName + kMessageSuffix), FSize(size < kMinSize ? kMinSize : size) {
    // A top-level window: broadcasts reach no child window. Without it no CRM would be heard.
    FWindow.Reset(CreateHiddenObjectWindow(kWindowClass, this, WS_EX_TOOLWINDOW, WS_POPUP, nullptr));
    if (!FWindow) throw TWindowsError("CreateWindowExA");
}

TFileMap::~TFileMap() {
    Close();
    ReleaseAll();  // what a failed Open left behind
}

void TFileMap::SetMapName(const std::string& value) {
    if (value == FMapName || FMappingHandle || value.size() > kMaxMapName) return;
    FMapName = value;
    FMessageName = value + kMessageSuffix;
}

// Each failure shows the person its own fixed text; the failed call and the system's reason
// travel with it (TWindowsError::Call) for the log.
void TFileMap::Open() {
    if (FMappingHandle || FView) return;
    // Made elevated, the mapping and the mutex stay open to a CRM that is not.
    TSharedObjectSecurity security;
    FMappingHandle.Reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0, FSize, FMapName.c_str()));
    if (!FMappingHandle) throw TWindowsError("创建文件映射对象失败!", "CreateFileMappingA");
    FView.Reset(MapViewOfFile(FMappingHandle.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!FView) throw TWindowsError("映射文件的视图到进程的地址空间失败", "MapViewOfFile");
    FViewBytes = RealViewBytes(View());
    FMessage = RegisterWindowMessageA(FMessageName.c_str());
    if (FMessage == 0) throw TWindowsError("注册消息失败", "RegisterWindowMessageA");
    // An elevated monitor hears a CRM that is not; should Windows refuse, a CRM of the
    // same standing is still heard.
    LetMessageThrough(Window(), FMessage);
    const std::string mutexName = FMapName + kMutexSuffix;
    FMutexHandle.Reset(CreateMutexA(security.Attributes(), FALSE, mutexName.c_str()));
    if (!FMutexHandle) throw TWindowsError("创建互斥对象失败", "CreateMutexA");
    FActive = true;
}

void TFileMap::Close() {
    if (!FActive) return;
    ReleaseAll();
    FActive = false;
}

void TFileMap::ReleaseAll() {
    Unlock();
    FMutexHandle.Reset();
    FView.Reset();
    FViewBytes = 0;
    FMappingHandle.Reset();
}

std::string TFileMap::ReadText() const { return ReadSlot(View(), FSize, FViewBytes); }

// Nothing is refused by a slot that is not mapped: nothing is written there at all.
bool TFileMap::Fits(const std::string& text) const { return !FView || FitsSlot(text, FSize, FViewBytes); }

TRequestTake TFileMap::TakeRequest(std::uint32_t waitMs) {
    if (!FView) return {};
    const TSlotHold hold = Lock(waitMs);
    if (hold == TSlotHold::Busy) return {hold, {}};
    std::string text = TakeRequestFromSlot(View(), FSize, FViewBytes, hold);
    Unlock();
    return {hold, std::move(text)};
}

void TFileMap::WriteText(const std::string& text) {
    if (!FView) return;
    // Tested before the wait, so a refused text never holds the mutex.
    if (!FitsSlot(text, FSize, FViewBytes)) throw Exception(kTextTooBig);
    Lock();
    CopyToSlot(View(), text);
    Unlock();
    PostMessageA(HWND_BROADCAST, FMessage, reinterpret_cast<WPARAM>(Window()), 0);
}

// The look for a waiting dial request and the copy share one hold of the mutex, so a request
// the CRM writes meanwhile is either taken out or written after the record, never overwritten.
TOwnRecordWrite TFileMap::WriteOwnRecord(const std::string& text, std::uint32_t waitMs) {
    if (!FView) return {};
    const TSlotHold hold = Lock(waitMs);
    if (hold == TSlotHold::Busy) return {hold, false, {}};
    TOwnRecordWrite write = WriteOwnRecordToSlot(View(), text, FSize, FViewBytes, hold);
    Unlock();
    if (write.Written) PostMessageA(HWND_BROADCAST, FMessage, reinterpret_cast<WPARAM>(Window()), 0);
    return write;
}

void TFileMap::Clear() {
    if (FView) View()[0] = 0;
}

TSlotHold TFileMap::Lock(DWORD waitMs) {
    if (!FMutexHandle || FLocked) return TSlotHold::Held;
    // A writer that ended while holding the mutex leaves it abandoned: it is ours all the
    // same, and released after the copy like any other. A failed wait (no valid mutex) writes
    // without it, as a mailbox whose mutex could not be made does.
    switch (WaitForSingleObject(FMutexHandle.Get(), waitMs)) {
        case WAIT_OBJECT_0: FLocked = true; return TSlotHold::Held;
        case WAIT_ABANDONED: FLocked = true; return TSlotHold::Abandoned;
        case WAIT_TIMEOUT: return TSlotHold::Busy;
        default: return TSlotHold::Held;
    }
}

void TFileMap::Unlock() {
    if (!FMutexHandle || !FLocked) return;
    ReleaseMutex(FMutexHandle.Get());
    FLocked = false;
}

LRESULT TFileMap::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The whole handle value decides whether a broadcast is this object's own.
    if (FActive && message == FMessage && reinterpret_cast<HWND>(wParam) != Window()) {
        Raise(FOnChange, this);
        return 0;
    }
    return DefWindowProcA(Window(), message, wParam, lParam);
}
