#pragma once
// Owners of the system's handles: each closes its handle once, when it goes or is reset, and
// moves but never copies. A "no handle" value (each kind names its own) is never closed.
//
//   THandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));   // kernel objects
//   TGdiHandle<HFONT> font(CreateFontW(...));                     // GDI objects and icons
#include <windows.h>

#include <type_traits>
#include <utility>

template <typename Traits>
class TOwnedHandle {
public:
    using Type = typename Traits::Type;

    TOwnedHandle() = default;
    explicit TOwnedHandle(Type handle) : FHandle(handle) {}
    ~TOwnedHandle() { Reset(); }
    TOwnedHandle(TOwnedHandle&& other) noexcept : FHandle(other.Release()) {}
    TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;

    Type Get() const { return FHandle; }
    bool Valid() const { return Traits::Valid(FHandle); }
    explicit operator bool() const { return Valid(); }

    // Closes the handle held (if any) and takes the new one. The member holds the new one
    // before the old is closed, so that code run by the close sees it already gone.
    void Reset(Type handle = Traits::None) {
        const Type old = std::exchange(FHandle, handle);
        if (old != handle && Traits::Valid(old)) Traits::Close(old);
    }
    // Gives the handle up without closing it.
    [[nodiscard]] Type Release() { return std::exchange(FHandle, Traits::None); }

private:
    Type FHandle = Traits::None;
};

// Kernel objects: files, events, mutexes, mappings, threads, processes. The calls that make
// them answer NULL or INVALID_HANDLE_VALUE for none (CreateFile the one, CreateEvent the other).
struct TKernelHandleTraits {
    using Type = HANDLE;
    static constexpr Type None = nullptr;
    static bool Valid(Type handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(Type handle) { CloseHandle(handle); }
};
using THandle = TOwnedHandle<TKernelHandleTraits>;

// GDI objects (HFONT, HBITMAP, HBRUSH, HPEN, ...) and icons, which have a close of their own.
template <typename Handle>
struct TGdiTraits {
    using Type = Handle;
    static constexpr Type None = nullptr;
    static bool Valid(Type handle) { return handle != nullptr; }
    static void Close(Type handle) {
        if constexpr (std::is_same_v<Handle, HICON>) DestroyIcon(handle);
        else DeleteObject(handle);
    }
};
template <typename Handle>
using TGdiHandle = TOwnedHandle<TGdiTraits<Handle>>;

// The rest that the program opens and closes by hand, each with its own close.
template <typename Handle, auto CloseFunction>
struct TCloseTraits {
    using Type = Handle;
    static constexpr Type None = nullptr;
    static bool Valid(Type handle) { return handle != nullptr; }
    static void Close(Type handle) { CloseFunction(handle); }
};
using TMapView = TOwnedHandle<TCloseTraits<void*, &UnmapViewOfFile>>;
using TModule = TOwnedHandle<TCloseTraits<HMODULE, &FreeLibrary>>;
using TMenuHandle = TOwnedHandle<TCloseTraits<HMENU, &DestroyMenu>>;
using TWindowHandle = TOwnedHandle<TCloseTraits<HWND, &DestroyWindow>>;
using TRegistryKeyHandle = TOwnedHandle<TCloseTraits<HKEY, &RegCloseKey>>;
using TLocalMemory = TOwnedHandle<TCloseTraits<HLOCAL, &LocalFree>>;
