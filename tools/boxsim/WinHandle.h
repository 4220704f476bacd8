/*
 * Ties a Windows handle's lifetime to one object: destruction, Reset and move assignment close it,
 * while a move leaves the source empty.
 */
#pragma once
// Owns a Windows handle and closes it once.
#include <windows.h>

#include <utility>

class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle) : handle_(handle) {}
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;
    WinHandle(WinHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    WinHandle& operator=(WinHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~WinHandle() { Reset(); }

    HANDLE Get() const { return handle_; }
    // Windows calls report failure in two ways: CreateNamedPipe returns INVALID_HANDLE_VALUE,
    // CreateIoCompletionPort returns null. Neither may reach CloseHandle.
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Reset() {
        if (Valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
