#pragma once
// Port to the folder where the journal and the log lie. Files are named without a folder;
// texts are code page 936 and the store keeps them in its own encoding (UTF-8 with a byte
// order mark on Windows). Every failing call returns why, as a text a person reads; an
// empty text means success. The Windows adapter is TWinTextFileStore.
#include <cstdint>
#include <optional>
#include <string>

struct TStoredSize {
    std::string Error;                   // empty: the size could be read
    std::optional<std::uint64_t> Bytes;  // none: the file does not exist
};

class ITextFileStore {
public:
    virtual ~ITextFileStore() = default;
    virtual TStoredSize Size(const std::string& name) = 0;
    // The bytes that text takes in a file.
    virtual std::uint64_t StoredSize(const std::string& text) const = 0;
    // Appends text at once, creating the file (and its folder) when missing. Nothing of ours
    // holds it back: once this returns, a crash of the program loses none of it.
    virtual std::string Append(const std::string& name, const std::string& text) = 0;
    // Renames from to to, replacing an existing to.
    virtual std::string Replace(const std::string& from, const std::string& to) = 0;
    // Opens the file with the system's program for its kind.
    virtual std::string Open(const std::string& name) = 0;
};
