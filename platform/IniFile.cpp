// Private-profile style INI access. The file is read whole as bytes and
// parsed line by line; a write replaces or inserts only the one line it
// owns and keeps every other byte as it was (NUL bytes, unknown sections,
// comments and odd lines included).
#include "IniFile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

constexpr const char* kBlank = " \t\r\v\f";

std::string_view TrimView(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

bool SameName(std::string_view a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

enum class Loaded { Ok, Missing, Unreadable };

// Reads the whole profile. A missing file is an empty profile; anything
// that is not a regular file of at most kMaxIniFile bytes is unreadable, so
// readers take their defaults and writers leave it alone.
Loaded Load(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Loaded::Missing : Loaded::Unreadable;
    struct stat st {};
    Loaded result = Loaded::Unreadable;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) <= kMaxIniFile) {
        // Room for the size the file has now and a byte more, so a file that
        // grew since fstat() is read on; never more than one byte past the
        // bound, which tells a file that grew too large.
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        result = Loaded::Ok;
        while (got <= kMaxIniFile) {
            if (got == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kMaxIniFile + 1));
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) result = Loaded::Unreadable;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got > kMaxIniFile) result = Loaded::Unreadable;
        bytes.resize(result == Loaded::Ok ? got : 0);
    }
    ::close(fd);
    return result;
}

// One line of the profile: where it lies in the bytes (without its "\n").
struct Line {
    std::size_t begin;
    std::size_t end;
};

// Where a key was found, or where it would go.
struct Place {
    bool found = false;
    Line key{};                                  // the key's line when found
    std::size_t sectionEnd = std::string::npos;  // just past the section's last line
    std::string keySpelling;                     // the key as the file spells it
};

// The key's line in the first section of that name, or where a new key of
// that section would be inserted (after its last non-blank line).
Place Find(const std::string& bytes, const std::string& section, const std::string& key) {
    Place place;
    bool inSection = false;
    bool sectionSeen = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        const std::size_t end = nl == std::string::npos ? bytes.size() : nl;
        const std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
        const std::string_view text = TrimView(std::string_view(bytes).substr(pos, end - pos));
        if (!text.empty() && text.front() == '[') {
            const std::size_t close = text.find(']');
            const std::string_view name =
                close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
            if (inSection) return place;  // only the first section of the name counts
            inSection = SameName(TrimView(name), section);
            if (inSection) {
                sectionSeen = true;
                place.sectionEnd = next;
            }
        } else if (inSection && !text.empty()) {
            place.sectionEnd = next;
            const std::size_t eq = text.find('=');
            if (text.front() != ';' && text.front() != '#' && eq != std::string_view::npos &&
                SameName(TrimView(text.substr(0, eq)), key)) {
                place.found = true;
                place.key = {pos, end};
                place.keySpelling = std::string(TrimView(text.substr(0, eq)));
                return place;
            }
        }
        pos = next;
    }
    if (!sectionSeen) place.sectionEnd = std::string::npos;
    return place;
}

bool ValueOf(const std::string& bytes, const Place& place, std::string& value) {
    if (!place.found) return false;
    const std::string_view line =
        std::string_view(bytes).substr(place.key.begin, place.key.end - place.key.begin);
    value = std::string(TrimView(line.substr(line.find('=') + 1)));
    return true;
}

std::string SystemReason(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

// Why Load() found the profile unreadable, for the writer's exception.
std::string UnreadableReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return SystemReason(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (static_cast<unsigned long long>(st.st_size) > kMaxIniFile) return "larger than 1 MiB";
    return "cannot be read";
}

void Save(const std::string& path, const std::string& bytes) {
    // Write beside the file and rename over it, so a failed write never
    // leaves a half-written profile behind.
    const std::string tmp = path + ".tmp";
    {
        errno = 0;
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        int error = out.is_open() ? 0 : errno;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            if (error == 0) error = errno;
            // Never a directory in its place: remove() would take an empty one.
            std::error_code ec;
            if (std::filesystem::is_regular_file(tmp, ec)) std::remove(tmp.c_str());
            throw EIniFileException("Unable to write to " + path, tmp + ": " + SystemReason(error));
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        throw EIniFileException("Unable to write to " + path, ec.message());
    }
}

}  // namespace

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    std::string bytes;
    if (Load(path_, bytes) != Loaded::Ok) return def;
    std::string value;
    return ValueOf(bytes, Find(bytes, section, key), value) ? value : def;
}

bool IniFile::parseInteger(const std::string& text, long& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    unsigned base = 10;
    if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    // The magnitude may reach one past LONG_MAX for LONG_MIN itself.
    const unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + (negative ? 1 : 0);
    unsigned long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (v > (limit - d) / base) return false;  // would not fit a long
        v = v * base + d;
    }
    if (!negative)
        value = static_cast<long>(v);
    else if (v == limit)
        value = LONG_MIN;
    else
        value = -static_cast<long>(v);
    return true;
}

long IniFile::readInteger(const std::string& section, const std::string& key, long def, long min,
                          long max) const {
    long value = 0;
    if (!parseInteger(readString(section, key, ""), value)) return def;
    return value < min || value > max ? def : value;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    long value = 0;
    if (!parseInteger(readString(section, key, ""), value)) return def;
    return value != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) const {
    writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values) const {
    std::string bytes;
    const Loaded loaded = Load(path_, bytes);
    // A read-only profile stays as it is, even where the directory would
    // allow replacing it; one that cannot be read whole is never rewritten.
    if (loaded == Loaded::Unreadable)
        throw EIniFileException("Unable to write to " + path_, UnreadableReason(path_));
    if (loaded == Loaded::Ok && ::access(path_.c_str(), W_OK) != 0)
        throw EIniFileException("Unable to write to " + path_, SystemReason(errno));

    for (const auto& [key, value] : values) {
        // A value ends at its line: a line break or NUL in it would make lines
        // the program does not own.
        const std::string lineValue =
            value.substr(0, value.find_first_of(std::string("\r\n\0", 3)));
        const Place place = Find(bytes, section, key);
        if (place.found) {
            const bool crlf = place.key.end > place.key.begin && bytes[place.key.end - 1] == '\r';
            bytes.replace(place.key.begin, place.key.end - place.key.begin,
                          place.keySpelling + "=" + lineValue + (crlf ? "\r" : ""));
        } else if (place.sectionEnd != std::string::npos) {
            const bool breakFirst = place.sectionEnd > 0 && bytes[place.sectionEnd - 1] != '\n';
            bytes.insert(place.sectionEnd,
                         std::string(breakFirst ? "\n" : "") + key + "=" + lineValue + "\n");
        } else {
            if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
            bytes += "[" + section + "]\n" + key + "=" + lineValue + "\n";
        }
    }
    if (bytes.size() > kMaxIniFile)
        throw EIniFileException("Unable to write to " + path_, "larger than 1 MiB");
    Save(path_, bytes);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, long value) const {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) const {
    writeString(section, key, value ? "1" : "0");
}
