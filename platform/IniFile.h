// INI access with private-profile semantics: every read or write opens the
// file, does its work and closes it again; nothing is cached. Section and
// key names match without regard to letter case.
#pragma once

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class EIniFileException : public std::runtime_error {
  public:
    explicit EIniFileException(const std::string& what, std::string reason = {})
        : std::runtime_error(what), reason_(std::move(reason)) {}
    // Why the write was refused, in the system's words ("Is a directory",
    // "No space left on device"); empty when there is nothing to add.
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

class IniFile {
  public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& fileName() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal, or hexadecimal after "0x"/"0X"; anything else, and a number
    // outside min..max (what the key can hold), gives `def`.
    long readInteger(const std::string& section, const std::string& key, long def,
                     long min = LONG_MIN, long max = LONG_MAX) const;
    // An integer: non-zero is true; missing or not a number gives `def`.
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Writes keep every other byte of the file and write their own line
    // whole, as "Key=Value". A refused write, or a file that cannot be read
    // whole (larger than kMaxIniFile, not a regular file), throws
    // EIniFileException("Unable to write to <file>").
    void writeString(const std::string& section, const std::string& key,
                     const std::string& value) const;
    // Several keys of one section in one rewrite: all of them are written,
    // or (when it throws) none.
    void writeStrings(const std::string& section,
                      const std::vector<std::pair<std::string, std::string>>& values) const;
    void writeInteger(const std::string& section, const std::string& key, long value) const;
    void writeBool(const std::string& section, const std::string& key, bool value) const;

    // Parses an integer the way readInteger does; false if it is not one or
    // does not fit a long.
    static bool parseInteger(const std::string& text, long& value);

  private:
    std::string path_;
};

// A profile larger than this is read as defaults and never rewritten.
inline constexpr std::size_t kMaxIniFile = 1 << 20;

// "./Konfiguracja.ini", the application's own settings.
inline constexpr const char* kConfigFile = "./Konfiguracja.ini";
