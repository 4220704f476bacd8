#include "settings/TelSettings.h"

#include "common/Exception.h"
#include "settings/ProfileRules.h"

void TTelSettings::RegisterAutostart() {
    const std::string path = FStore.ExecutablePath();
    for (const TRegistryRoot root : {TRegistryRoot::LocalMachine, TRegistryRoot::CurrentUser})
        if (FStore.SetRegistryText(root, kRunKey, kAutostartName, path)) return;
    throw Exception(std::string("Failed to set data for '") + kAutostartName + "'");
}

std::string TTelSettings::ConfigFilePath() const {
    return SettingsFilePath(FStore.ExecutableDirectory(), kConfigFile);
}

std::string TTelSettings::LevelFilePath() const { return SettingsFilePath(FStore.ExecutableDirectory(), kLevelFile); }

std::string TTelSettings::ReadOutlineNumber() const {
    const std::string file = ConfigFilePath();
    if (!FStore.FileExists(file)) return {};
    return FStore.ReadProfileText(file, kSection, kOutlineNumberKey, {});
}

void TTelSettings::WriteOutlineNumber(const std::string& number) { Write(ConfigFilePath(), kOutlineNumberKey, number); }

std::int32_t TTelSettings::ReadSignalLevel() const {
    const std::string text = FStore.ReadProfileText(LevelFilePath(), kSection, kLevelKey, {});
    return ParseProfileInteger(text).value_or(kStrongSignal);
}

void TTelSettings::WriteSignalLevel(std::int32_t level) { Write(LevelFilePath(), kLevelKey, std::to_string(level)); }

void TTelSettings::Write(const std::string& file, const char* key, const std::string& value) {
    if (!FStore.WriteProfileText(file, kSection, key, value)) throw Exception("Unable to write to " + file);
}
