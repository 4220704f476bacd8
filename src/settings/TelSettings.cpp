#include "settings/TelSettings.h"

#include "common/Exception.h"
#include "settings/ProfileRules.h"

// A machine list that starts this program already (the setup program wrote it, or an earlier
// start) needs no second entry in the user's own list, which would start it twice.
void TTelSettings::RegisterAutostart() {
    if (FStore.SetProgramPathValue(TRegistryRoot::LocalMachine, kRunKey, kAutostartName)) return;
    if (FStore.HoldsProgramPathValue(TRegistryRoot::LocalMachine, kRunKey, kAutostartName)) return;
    if (FStore.SetProgramPathValue(TRegistryRoot::CurrentUser, kRunKey, kAutostartName)) return;
    throw Exception(std::string("Failed to set data for '") + kAutostartName + "'");
}

std::string TTelSettings::UserFolder() const {
    const std::string data = FStore.UserDataDirectory();
    return data.empty() ? std::string() : SettingsFilePath(data, kUserFolder);
}

std::optional<std::string> TTelSettings::FileToRead(const char* fileName) const {
    const std::string beside = SettingsFilePath(FStore.ExecutableDirectory(), fileName);
    const std::string userFolder = UserFolder();
    const std::string localData = FStore.LocalDataDirectory();
    // The VirtualStore copy is what a program without a manifest showed this user, and what
    // the user set there last; the file beside the program holds what someone else left.
    const std::string inReadingOrder[] = {
        userFolder.empty() ? std::string() : SettingsFilePath(userFolder, fileName),
        localData.empty() ? std::string()
                          : VirtualStoreFilePath(SettingsFilePath(localData, kVirtualStoreFolder), beside),
        beside};
    for (const std::string& file : inReadingOrder)
        if (!file.empty() && FStore.FileExists(file)) return file;
    return std::nullopt;
}

std::string TTelSettings::ReadOutsideLineNumber() const {
    const std::optional<std::string> file = FileToRead(kConfigFile);
    return file ? FStore.ReadProfileText(*file, kSection, kOutsideLineNumberKey, {}) : std::string();
}

void TTelSettings::WriteOutsideLineNumber(const std::string& number) {
    Write(kConfigFile, kOutsideLineNumberKey, number);
}

std::int32_t TTelSettings::ReadSignalLevel() const {
    const std::optional<std::string> file = FileToRead(kLevelFile);
    if (!file) return kStrongSignal;
    return ParseProfileInteger(FStore.ReadProfileText(*file, kSection, kLevelKey, {})).value_or(kStrongSignal);
}

void TTelSettings::WriteSignalLevel(std::int32_t level) { Write(kLevelFile, kLevelKey, std::to_string(level)); }

// The user's copy is read first: once it exists it must hold what was written last, also
// when the file beside the program took the write (a run with the rights to write there).
void TTelSettings::Write(const char* fileName, const char* key, const std::string& value) {
    const std::string userFolder = UserFolder();
    const std::string userFile = userFolder.empty() ? std::string() : SettingsFilePath(userFolder, fileName);
    std::string file = SettingsFilePath(FStore.ExecutableDirectory(), fileName);
    const bool besideTookIt = FStore.WriteProfileText(file, kSection, key, value);
    if (besideTookIt && (userFile.empty() || !FStore.FileExists(userFile))) return;
    if (!userFile.empty()) {
        file = userFile;
        if (FStore.MakeDirectory(userFolder) && FStore.WriteProfileText(file, kSection, key, value)) return;
    }
    throw Exception("Unable to write to " + file);
}
