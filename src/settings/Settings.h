#pragma once
// Settings port: where the program keeps what a person sets, in the system's own profile
// files and registry. The Windows adapter is TWinSettings; tests use an in-memory store.
// Paths, sections, keys and values are code page 936 text. A path that the system's ANSI
// code page cannot spell is given in its short (8.3) form.
#include <string>

enum class TRegistryRoot { LocalMachine, CurrentUser };

class ISettings {
public:
    virtual ~ISettings() = default;

    // The running program's full path in a form the ANSI calls can open (the profile files).
    virtual std::string ExecutablePath() const = 0;
    // The directory the program lies in, worked out anew on every call (SettingsDirectory).
    virtual std::string ExecutableDirectory() const = 0;
    // The folder of this user's own application data, which follows the user from PC to PC
    // (Windows' CSIDL_APPDATA, e.g. "C:\Users\li\AppData\Roaming"), without a trailing
    // backslash; empty when the system names none or its path cannot be spelt.
    virtual std::string UserDataDirectory() const = 0;
    // The same for the user's application data that stays on this PC (CSIDL_LOCAL_APPDATA),
    // where Windows' file virtualisation keeps its copies of files in protected folders.
    virtual std::string LocalDataDirectory() const = 0;
    // Creates the folder at path when it is missing; its parent must exist. True when the
    // folder exists afterwards.
    virtual bool MakeDirectory(const std::string& path) = 0;

    virtual bool FileExists(const std::string& path) const = 0;
    // The value of key in section of a profile file, at most 2047 bytes; fallback when the
    // file, the section or the key is missing. Reading creates nothing.
    virtual std::string ReadProfileText(const std::string& file, const std::string& section, const std::string& key,
                                        const std::string& fallback) const = 0;
    // Writes key=value, creating the file and the section when missing and replacing the
    // key's line when it exists. False when the file cannot be written; it then keeps its
    // old content.
    virtual bool WriteProfileText(const std::string& file, const std::string& section, const std::string& key,
                                  const std::string& value) = 0;

    // Sets the text value name under root\key, creating the key when missing, to the command
    // that starts the running program at log-on: its full path in quotes (AutostartCommand),
    // the system's own (wide) name of the program, whatever the ANSI code page can spell.
    // False when refused.
    virtual bool SetProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) = 0;
    // True when the value name under root\key starts the running program: its path with or
    // without quotes (IsOwnAutostartValue).
    virtual bool HoldsProgramPathValue(TRegistryRoot root, const std::string& key, const std::string& name) const = 0;
};
