// Data-map entries: one accepted line of a data-map file each, the reader
// of those files, and the small text operations the display and the other
// subsystems share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Data {
    std::uint8_t offset = 0;  // byte offset of the value's word in the payload
    std::string kind;         // value kind, ends the names of its controls
    std::string title;        // caption of the group box
    std::string subTitle;     // small caption above the value; may be empty
    std::string unit;
    std::vector<std::string> charts;  // chart log commands, one button each
    float divisor = 0;
    std::int32_t addend = 0;
};

// A page's entries by sequence number among the accepted lines (0..5).
using DataMap = std::map<unsigned int, Data>;

// At most this many entries make a page.
inline constexpr unsigned kMaxEntries = 6;

// Reads one data-map file. Lines that break the format are skipped; a file
// that cannot be opened gives an empty map. Texts come out in UTF-8.
DataMap ReadDataMap(const std::string& path);

// The pieces between the occurrences of `delimiter`, empty ones included,
// followed by one empty end marker.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter);
// `text` without leading and trailing white space.
std::string Trim(const std::string& text);
// The name after the last "/" and before the last ".".
std::string FileStem(const std::string& name);
// The name from its last "." on; the whole name if it holds none.
std::string FileExtension(const std::string& name);
