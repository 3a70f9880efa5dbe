// Data-map entries: one accepted line of a data-map file each, the reader
// of those files, and the small text operations the display and the other
// subsystems share.
#pragma once

#include <cstddef>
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

// Bounds of what is read from a data-map directory: a larger file gives an
// empty map, a longer line is skipped like a malformed one.
inline constexpr std::size_t kMaxDataMapFile = 1 << 20;
inline constexpr std::size_t kMaxDataMapLine = 4096;

// Reads one data-map file. Lines that break the format are skipped; a file
// that cannot be opened, is no regular file (a FIFO, a device) or is larger
// than kMaxDataMapFile gives an empty map. Texts come out in UTF-8.
DataMap ReadDataMap(const std::string& path);
// The whole of a regular file of at most kMaxDataMapFile bytes; false for
// anything else, without ever waiting on it.
bool ReadBoundedFile(const std::string& path, std::string& bytes);

// The pieces between the occurrences of `delimiter`, empty ones included,
// followed by one empty end marker.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter);
// `text` without leading and trailing white space.
std::string Trim(const std::string& text);
// The name after the last "/" and before the last ".".
std::string FileStem(const std::string& name);
// The name from its last "." on; the whole name if it holds none.
std::string FileExtension(const std::string& name);
