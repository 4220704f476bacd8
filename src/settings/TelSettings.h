#pragma once
// What the program keeps for a person: the outside-line number in config.ini, the line's
// signal level in Telconfig.ini (both with the section "TelConfig") and the value that
// starts the program at log-on.
//
// Each file follows these rules on its own. Where the program's folder cannot be written (a
// standard user, or an administrator without elevation, with the program under Program
// Files), a write goes to the user's own copy in a folder of the program's own under the
// user's application data, and that copy is read from then on:
//   reading: the user's own copy when it exists, else the copy that Windows' file
//            virtualisation kept for this user while the program ran without a manifest,
//            else the file beside the program (nothing is read when none exists);
//   writing: beside the program when that works, else the user's own copy.
#include <cstdint>
#include <optional>
#include <string>

#include "settings/Settings.h"

class TTelSettings {
public:
    static constexpr const char* kSection = "TelConfig";
    static constexpr const char* kConfigFile = "config.ini";
    static constexpr const char* kOutsideLineNumberKey = "OutlineNumber";
    static constexpr const char* kLevelFile = "Telconfig.ini";
    static constexpr const char* kLevelKey = "Flag";
    static constexpr std::int32_t kStrongSignal = 1;  // also the level when none is stored
    static constexpr std::int32_t kWeakSignal = 0;
    // The user's own copies lie in this folder under the user's application data.
    static constexpr const char* kUserFolder = "CallMonitor";
    // Windows' file virtualisation keeps its copies under this folder of the user's local
    // application data.
    static constexpr const char* kVirtualStoreFolder = "VirtualStore";

    static constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kAutostartName = "ZarvelCRM来电监视程序";

    explicit TTelSettings(ISettings& store) : FStore(store) {}

    // Writes the program's quoted path as the autostart value for every user of the machine,
    // or for this user alone when the machine's list is refused and does not start this
    // program already. Raises only when both are refused.
    void RegisterAutostart();

    // The stored outside-line number; empty when no config.ini exists or its section or key
    // is missing. Nothing is created.
    std::string ReadOutsideLineNumber() const;
    // Raises "Unable to write to <path>" when neither place takes the write, naming the
    // last one tried.
    void WriteOutsideLineNumber(const std::string& number);

    // The stored signal level; kStrongSignal when there is none or it is no integer.
    std::int32_t ReadSignalLevel() const;
    // Raises as WriteOutsideLineNumber does.
    void WriteSignalLevel(std::int32_t level);

    // The first place, in reading order, where the file exists: where its settings are read.
    std::optional<std::string> FileToRead(const char* fileName) const;

private:
    std::string UserFolder() const;
    void Write(const char* fileName, const char* key, const std::string& value);

    ISettings& FStore;
};
