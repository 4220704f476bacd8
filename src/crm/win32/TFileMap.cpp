#include "crm/win32/TFileMap.h"

#include "common/Exception.h"
#include "common/win32/MessageFilter.h"
#include "common/win32/ObjectWindow.h"
#include "common/win32/SharedObjectSecurity.h"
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
    return info.RegionSize - (static_cast<const std::uint8_t*>(view) - static_cast<const std::uint8_t*>(info.BaseAddress));
}
}  // namespace

TFileMap::TFileMap(std::uint32_t size)
    : FMapName(kDefaultMapName), FMessageName(FMapName + kMessageSuffix), FSize(size < kMinSize ? kMinSize : size) {
    // A top-level window: broadcasts reach no child window.
    FWindow = CreateHiddenObjectWindow(kWindowClass, this, WS_EX_TOOLWINDOW, WS_POPUP, nullptr);
}

TFileMap::~TFileMap() {
    Close();
    ReleaseAll();  // what a failed Open left behind
    if (FWindow != nullptr) DestroyWindow(FWindow);
}

void TFileMap::SetMapName(const std::string& value) {
    if (value == FMapName || FMappingHandle != nullptr || value.size() > kMaxMapName) return;
    FMapName = value;
    FMessageName = value + kMessageSuffix;
}

void TFileMap::Open() {
    if (FMappingHandle != nullptr || FView != nullptr) return;
    // Made elevated, the mapping and the mutex stay open to a CRM that is not.
    TSharedObjectSecurity security;
    FMappingHandle =
        CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0, FSize, FMapName.c_str());
    if (FMappingHandle == INVALID_HANDLE_VALUE) FMappingHandle = nullptr;
    if (FMappingHandle == nullptr) throw Exception("创建文件映射对象失败!");
    FView = static_cast<std::uint8_t*>(MapViewOfFile(FMappingHandle, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (FView == nullptr) throw Exception("映射文件的视图到进程的地址空间失败");
    FViewBytes = RealViewBytes(FView);
    FMessage = RegisterWindowMessageA(FMessageName.c_str());
    if (FMessage == 0) throw Exception("注册消息失败");
    // An elevated monitor hears a CRM that is not; should Windows refuse, a CRM of the
    // same standing is still heard.
    LetMessageThrough(FWindow, FMessage);
    FMutexHandle = CreateMutexA(security.Attributes(), FALSE, (FMapName + kMutexSuffix).c_str());
    if (FMutexHandle == nullptr) throw Exception("创建互斥对象失败");
    FActive = true;
}

void TFileMap::Close() {
    if (!FActive) return;
    ReleaseAll();
    FActive = false;
}

void TFileMap::ReleaseAll() {
    Unlock();
    if (FMutexHandle != nullptr) CloseHandle(FMutexHandle);
    FMutexHandle = nullptr;
    if (FView != nullptr) UnmapViewOfFile(FView);
    FView = nullptr;
    FViewBytes = 0;
    if (FMappingHandle != nullptr) CloseHandle(FMappingHandle);
    FMappingHandle = nullptr;
}

std::string TFileMap::ReadText() const { return ReadSlot(FView, FSize, FViewBytes); }

std::string TFileMap::TakeRequest() {
    if (FView == nullptr) return {};
    Lock();
    std::string text = TakeRequestFromSlot(FView, FSize, FViewBytes);
    Unlock();
    return text;
}

void TFileMap::WriteText(const std::string& text) {
    if (FView == nullptr) return;
    // Tested before the wait, so a refused text never holds the mutex.
    if (!FitsSlot(text, FSize, FViewBytes)) throw Exception(kTextTooBig);
    Lock();
    CopyToSlot(FView, text);
    Unlock();
    PostMessageA(HWND_BROADCAST, FMessage, reinterpret_cast<WPARAM>(FWindow), 0);
}

// The look for a waiting dial request and the copy share one hold of the mutex, so a request
// the CRM writes meanwhile is either taken out or written after the record, never overwritten.
std::string TFileMap::WriteOwnRecord(const std::string& text) {
    if (FView == nullptr) return {};
    Lock();
    TOwnRecordWrite write = WriteOwnRecordToSlot(FView, text, FSize, FViewBytes);
    Unlock();
    if (!write.Written) throw Exception(kTextTooBig);
    PostMessageA(HWND_BROADCAST, FMessage, reinterpret_cast<WPARAM>(FWindow), 0);
    return std::move(write.TakenRequest);
}

void TFileMap::Clear() {
    if (FView != nullptr) FView[0] = 0;
}

void TFileMap::Lock() {
    if (FMutexHandle == nullptr || FLocked) return;
    // A writer that ended while holding the mutex leaves it abandoned: it is ours all the
    // same, and released after the copy like any other.
    const DWORD result = WaitForSingleObject(FMutexHandle, INFINITE);
    FLocked = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void TFileMap::Unlock() {
    if (FMutexHandle == nullptr || !FLocked) return;
    ReleaseMutex(FMutexHandle);
    FLocked = false;
}

LRESULT TFileMap::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The whole handle value decides whether a broadcast is this object's own.
    if (FActive && message == FMessage && reinterpret_cast<HWND>(wParam) != FWindow) {
        Raise(FOnChange, this);
        return 0;
    }
    return DefWindowProcA(FWindow, message, wParam, lParam);
}
