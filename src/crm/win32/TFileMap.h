#pragma once
// The CRM mailbox on Windows: a paging-file mapping that holds the slot, a mutex that
// writers hold while they copy, and a registered message broadcast after every write.
// All three are named from MapName; a hidden top-level window receives the broadcasts.
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/win32/Handles.h"
#include "crm/Mailbox.h"

class TFileMap : public IMailbox {
public:
    static constexpr std::uint32_t kMinSize = 32;
    static constexpr std::size_t kMaxMapName = 245;  // keeps the message name within 255 bytes
    static constexpr const char* kDefaultMapName = "Unique   &   Common   name";

    explicit TFileMap(std::uint32_t size);
    ~TFileMap() override;
    TFileMap(const TFileMap&) = delete;
    TFileMap& operator=(const TFileMap&) = delete;

    const std::string& MapName() const { return FMapName; }
    void SetMapName(const std::string& value) override;
    void Open() override;
    void Close();

    bool Fits(const std::string& text) const override;
    TRequestTake TakeRequest(std::uint32_t waitMs) override;
    TOwnRecordWrite WriteOwnRecord(const std::string& text, std::uint32_t waitMs) override;
    void SetOnChange(TNotifyEvent handler) override { FOnChange = std::move(handler); }

    // The CRM's side of the slot (crmpeer): read, write and announce, empty.
    std::string ReadText() const;
    void WriteText(const std::string& text);
    void Clear();

    // Held only for the copy of a write; a second Lock in this object does not wait again.
    // Busy when the mutex was not had within waitMs.
    TSlotHold Lock(DWORD waitMs = INFINITE);
    void Unlock();

    const std::string& MessageName() const { return FMessageName; }
    std::uint32_t Size() const { return FSize; }
    UINT Message() const { return FMessage; }
    HWND Window() const { return FWindow.Get(); }
    bool Active() const { return FActive; }
    bool Locked() const { return FLocked; }
    // Bytes of the mapped view as the system really mapped it; 0 when not mapped.
    std::size_t ViewBytes() const { return FViewBytes; }

    // Raises OnChange for the broadcast of another process's write.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void ReleaseAll();

    THandle FMappingHandle;
    THandle FMutexHandle;
    std::string FMapName;
    std::string FMessageName;
    std::uint32_t FSize;
    UINT FMessage = 0;
    std::uint8_t* View() const { return static_cast<std::uint8_t*>(FView.Get()); }

    TMapView FView;
    std::size_t FViewBytes = 0;
    bool FLocked = false;
    bool FActive = false;
    TNotifyEvent FOnChange;
    TWindowHandle FWindow;
};
