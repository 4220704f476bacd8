#pragma once
// What the program keeps for a person: the outside-line number in config.ini, the line's
// signal level in Telconfig.ini (both beside the program, section "TelConfig") and the
// value that starts the program at log-on.
#include <cstdint>
#include <string>

#include "settings/Settings.h"

class TTelSettings {
public:
    static constexpr const char* kSection = "TelConfig";
    static constexpr const char* kConfigFile = "config.ini";
    static constexpr const char* kOutlineNumberKey = "OutlineNumber";
    static constexpr const char* kLevelFile = "Telconfig.ini";
    static constexpr const char* kLevelKey = "Flag";
    static constexpr std::int32_t kStrongSignal = 1;  // also the level when none is stored
    static constexpr std::int32_t kWeakSignal = 0;

    static constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kAutostartName = "ZarvelCRM来电监视程序";

    explicit TTelSettings(ISettings& store) : FStore(store) {}

    // Writes the program's path as the autostart value for every user of the machine, or
    // for this user alone when the machine's list is refused. Raises only when both are.
    void RegisterAutostart();

    // The stored outside-line number; empty when config.ini, its section or key is missing.
    // Nothing is created.
    std::string ReadOutlineNumber() const;
    // Raises "Unable to write to <path>" when config.ini cannot be written.
    void WriteOutlineNumber(const std::string& number);

    // The stored signal level; kStrongSignal when there is none or it is no integer.
    std::int32_t ReadSignalLevel() const;
    // Raises "Unable to write to <path>" when Telconfig.ini cannot be written.
    void WriteSignalLevel(std::int32_t level);

    std::string ConfigFilePath() const;
    std::string LevelFilePath() const;

private:
    void Write(const std::string& file, const char* key, const std::string& value);

    ISettings& FStore;
};
