/*
 * Declares the Windows implementation of ISettings and adds no data members of its own, so nothing
 * is kept here between calls. Callers go through the base interface. The queries are const and
 * return strings or a bool; making a directory and the two writers are non-const and answer with a
 * bool.
 */
#pragma once
// The settings port on Windows: the system's profile-file and registry calls.
#include "settings/Settings.h"

class TWinSettings : public ISettings {
public:
    std::string ExecutablePath() const override;
    std::string ExecutableDirectory() const override;
    std::string UserDataDirectory() const override;
    std::string LocalDataDirectory() const override;
    bool MakeDirectory(const std::string& path) override;
    bool FileExists(const std::string& path) const override;
    std::string ReadProfileText(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& fallback) const override;
    bool WriteProfileText(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& value) override;
    bool SetProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) override;
    bool HoldsProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) const override;
};
