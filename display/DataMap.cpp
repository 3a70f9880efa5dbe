#include "DataMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "TextCodec.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal integer with optional sign, read up to the first non-digit; no
// digits give 0. Digits beyond the range wrap, so the low bits are always
// those of the written number.
std::uint32_t ReadInteger(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return negative ? 0u - value : value;
}

// Decimal floating-point number with optional sign, fraction and exponent,
// read up to the first character that does not fit; nothing readable
// gives 0.
float ReadFloat(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    // Only digits or a point may start the number (no "inf" or "nan").
    if (first == last || !(IsDigit(*first) || *first == '.')) return 0;
    float value = 0;
    if (std::from_chars(first, last, value, std::chars_format::general).ec != std::errc()) return 0;
    return negative ? -value : value;
}

bool Accepted(const std::string& line) {
    return std::count(line.begin(), line.end(), ';') == 7 && line.find('#') == std::string::npos;
}

}  // namespace

std::vector<std::string> Split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
    } else {
        std::size_t start = 0;
        for (std::size_t at; (at = text.find(delimiter, start)) != std::string::npos;
             start = at + delimiter.size())
            pieces.push_back(text.substr(start, at - start));
        pieces.push_back(text.substr(start));
    }
    pieces.emplace_back();  // end marker
    return pieces;
}

std::string Trim(const std::string& text) {
    static const char* const kSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

std::string FileStem(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

std::string FileExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot);
}

bool ReadBoundedFile(const std::string& path, std::string& bytes) {
    // Opened without waiting, so a FIFO with no writer cannot hold the start
    // up; only a regular file of bounded size is read at all.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= kMaxDataMapFile;
    if (ok) {
        bytes.resize(kMaxDataMapFile + 1);
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        // A file that grew past the limit since fstat counts as too large.
        ok = ok && got <= kMaxDataMapFile;
        bytes.resize(ok ? got : 0);
    }
    ::close(fd);
    return ok;
}

DataMap ReadDataMap(const std::string& path) {
    DataMap map;
    std::string bytes;
    if (!ReadBoundedFile(path, bytes)) return map;
    std::string_view rest(bytes);
    while (map.size() < kMaxEntries && !rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view view = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (view.size() > kMaxDataMapLine) continue;
        const std::string line(view);
        if (!Accepted(line)) continue;
        std::vector<std::string> f = Split(TextToUtf8(line), ";");
        for (std::string& field : f) field = Trim(field);
        Data d;
        d.offset = static_cast<std::uint8_t>(ReadInteger(f[0]));
        d.kind = f[1];
        d.title = f[2];
        d.subTitle = f[3];
        d.charts = Split(f[4], ",");
        d.charts.pop_back();  // the record keeps the tokens only
        d.unit = f[5];
        d.divisor = ReadFloat(f[6]);
        d.addend = static_cast<std::int32_t>(ReadInteger(f[7]));
        map.emplace(static_cast<unsigned>(map.size()), std::move(d));
    }
    return map;
}
