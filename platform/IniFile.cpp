// Private-profile style INI access over SimpleIni. CSimpleIniA matches
// section and key names without regard to case and keeps values as bytes.
#include "IniFile.h"

// Debian builds SimpleIni against ICU.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Loads the file if it exists. A missing file is an empty profile; any
// other failure to read gives false, so writers do not clobber the file.
bool Load(const std::string& path, CSimpleIniA& ini) {
    ini.SetMultiKey(false);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    // A directory (or a device) of that name is no profile, and reading it
    // as one must not be tried.
    if (!S_ISREG(st.st_mode)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const SI_Error rc = ini.LoadFile(f);
    std::fclose(f);
    return rc >= 0;
}

}  // namespace

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    CSimpleIniA ini;
    Load(path_, ini);
    const char* v = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return v ? std::string(v) : def;
}

bool IniFile::parseInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    const char* s = text.c_str();
    int base = 10;
    std::size_t start = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        start = 1;
    }
    if (text.size() > start + 1 && s[start] == '0' &&
        (s[start + 1] == 'x' || s[start + 1] == 'X')) {
        base = 16;
        start += 2;
    }
    if (start >= text.size()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s + start, &end, base);
    if (end == s + start || *end != '\0' || errno == ERANGE || s[start] == '-' || s[start] == '+' ||
        s[start] == ' ')
        return false;
    value = negative ? -static_cast<long>(v) : static_cast<long>(v);
    return true;
}

long IniFile::readInteger(const std::string& section, const std::string& key, long def) const {
    long value = 0;
    return parseInteger(readString(section, key, ""), value) ? value : def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    long value = 0;
    if (!parseInteger(readString(section, key, ""), value)) return def;
    return value != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) const {
    CSimpleIniA ini;
    // A read-only profile stays as it is, even where the directory would
    // allow replacing it.
    if (!Load(path_, ini) || (std::filesystem::exists(path_) && ::access(path_.c_str(), W_OK) != 0))
        throw EIniFileException("Unable to write to " + path_);
    ini.SetValue(section.c_str(), key.c_str(), value.c_str());
    // Write beside the file and rename over it, so a failed write never
    // leaves a half-written profile behind.
    std::string tmp = path_ + ".tmp";
    if (ini.SaveFile(tmp.c_str(), false) < 0) {
        std::remove(tmp.c_str());
        throw EIniFileException("Unable to write to " + path_);
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path_, ec);
    if (ec) {
        std::remove(tmp.c_str());
        throw EIniFileException("Unable to write to " + path_);
    }
}

void IniFile::writeInteger(const std::string& section, const std::string& key, long value) const {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) const {
    writeString(section, key, value ? "1" : "0");
}
