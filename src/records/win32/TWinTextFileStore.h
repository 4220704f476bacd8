#pragma once
// The folder of the journal and the log on Windows: %LOCALAPPDATA%\CallMonitor, kept on this
// PC (a roaming profile would carry megabytes of log to every log-on). Files are UTF-8 with a
// byte order mark, so that Excel, WPS and Notepad read the Chinese right; each text is
// written with one WriteFile on a file opened for that write alone, so nothing waits in the
// program and no handle keeps a spreadsheet from opening the file.
#include <string>

#include "records/TextFileStore.h"

class TWinTextFileStore : public ITextFileStore {
public:
    // folder: made when missing at the first write; empty when the system names no local
    // application data folder, and every call then says so.
    explicit TWinTextFileStore(std::wstring folder);
    // The user's local application data folder and the program's folder in it.
    static std::wstring ProgramDataFolder();

    TStoredSize Size(const std::string& name) override;
    std::uint64_t StoredSize(const std::string& text) const override;
    std::string Append(const std::string& name, const std::string& text) override;
    std::string Replace(const std::string& from, const std::string& to) override;
    // Opens the file with the program the system has for .csv ("open"), showing no dialog of
    // the system's own: a failure comes back as the text to show.
    std::string Open(const std::string& name) override;

    std::wstring PathOf(const std::string& name) const;

private:
    std::string Failure(const char* what, const std::string& name, unsigned long error) const;

    std::wstring FFolder;
};
