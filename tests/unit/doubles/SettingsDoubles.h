#pragma once
// The settings port in memory: profile files as maps, folders as a set, the registry as a
// map per root. A file can be written only into a folder that exists.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "settings/AutostartCommand.h"
#include "settings/ProfileRules.h"
#include "settings/Settings.h"

class TMemorySettings : public ISettings {
public:
    using TSections = std::map<std::string, std::map<std::string, std::string>>;

    std::string Executable = "C:\\Program Files\\Zarvel\\CallMonitor.exe";
    std::string UserData = "C:\\Users\\li\\AppData\\Roaming";  // empty: the system names none
    std::string LocalData = "C:\\Users\\li\\AppData\\Local";
    std::map<std::string, TSections> Files;  // by full path
    std::set<std::string> Directories = {SettingsDirectory(Executable, &IsGbkLeadByte), UserData, LocalData};
    std::set<std::string> Unwritable;  // paths of files and folders whose writes fail
    int FileWrites = 0;                // writes that reached a file
    std::map<TRegistryRoot, std::map<std::string, std::string>> Registry;  // root -> key\name -> data
    std::set<TRegistryRoot> RefusedRoots;

    std::string ExecutablePath() const override { return Executable; }
    std::string ExecutableDirectory() const override { return SettingsDirectory(Executable, &IsGbkLeadByte); }
    std::string UserDataDirectory() const override { return UserData; }
    std::string LocalDataDirectory() const override { return LocalData; }
    bool FileExists(const std::string& path) const override { return Files.count(path) != 0; }
    bool MakeDirectory(const std::string& path) override {
        if (Directories.count(path)) return true;
        if (Unwritable.count(path) || !Directories.count(SettingsDirectory(path, &IsGbkLeadByte))) return false;
        Directories.insert(path);
        return true;
    }

    std::string ReadProfileText(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& fallback) const override {
        const auto f = Files.find(file);
        if (f == Files.end()) return fallback;
        const auto s = f->second.find(section);
        if (s == f->second.end()) return fallback;
        const auto k = s->second.find(key);
        return k == s->second.end() ? fallback : k->second;
    }
    bool WriteProfileText(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& value) override {
        if (Unwritable.count(file) || !Directories.count(SettingsDirectory(file, &IsGbkLeadByte))) return false;
        Files[file][section][key] = value;
        ++FileWrites;
        return true;
    }
    bool SetProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) override {
        if (RefusedRoots.count(root)) return false;
        Registry[root][key + "\\" + name] = AutostartCommand(Executable);
        return true;
    }
    bool HoldsProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) const override {
        const auto values = Registry.find(root);
        if (values == Registry.end()) return false;
        const auto value = values->second.find(key + "\\" + name);
        return value != values->second.end() && IsOwnAutostartValue(value->second, Executable);
    }

    // The value a file holds under "TelConfig", or "(none)".
    std::string Stored(const std::string& file, const std::string& key) const {
        return ReadProfileText(file, "TelConfig", key, "(none)");
    }
};
