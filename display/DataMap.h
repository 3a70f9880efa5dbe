// Data-map entries: one accepted line of a data-map file each, and the
// small text operations the display and the other subsystems share.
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
