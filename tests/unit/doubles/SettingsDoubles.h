#pragma once
// The settings port in memory: profile files as maps, the registry as a map per root.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "settings/ProfileRules.h"
#include "settings/Settings.h"

class TMemorySettings : public ISettings {
public:
    using TSections = std::map<std::string, std::map<std::string, std::string>>;

    std::string Executable = "C:\\Program Files\\Zarvel\\CallMonitor.exe";
    std::map<std::string, TSections> Files;  // by full path
    std::set<std::string> Unwritable;        // paths whose writes fail
    int FileWrites = 0;                       // writes that reached a file
    std::map<TRegistryRoot, std::map<std::string, std::string>> Registry;  // root -> key\name -> data
    std::set<TRegistryRoot> RefusedRoots;

    std::string ExecutablePath() const override { return Executable; }
    std::string ExecutableDirectory() const override { return SettingsDirectory(Executable, &IsGbkLeadByte); }
    bool FileExists(const std::string& path) const override { return Files.count(path) != 0; }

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
        if (Unwritable.count(file)) return false;
        Files[file][section][key] = value;
        ++FileWrites;
        return true;
    }
    bool SetRegistryText(TRegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& data) override {
        if (RefusedRoots.count(root)) return false;
        Registry[root][key + "\\" + name] = data;
        return true;
    }

    // The value a file holds under "TelConfig", or "(none)".
    std::string Stored(const std::string& file, const std::string& key) const {
        return ReadProfileText(file, "TelConfig", key, "(none)");
    }
};
