// The decoded values of every data-map entry: the state payload cut into
// little-endian 16-bit words, each scaled by the entry whose offset is its
// position. The display paints from this table; the chart window and the
// station history read it too. No widgets here.
#pragma once

#include <array>
#include <cstdint>

#include "DataMap.h"
#include "PageMaps.h"

struct Reading {
    bool present = false;  // false: no value (0xFFFF, a word beyond the payload, or emptied)
    float value = 0;
    unsigned trend = 0;  // 0 to 3

    bool operator==(const Reading&) const = default;
};

// One page's readings by entry key; keys without an entry stay empty.
using PageReadings = std::array<Reading, kMaxEntries>;
// Index = page number.
using Readings = std::array<PageReadings, 6>;

// The value an entry's raw 14-bit number stands for: (raw + addend) /
// divisor, the sum as a 32-bit signed integer; 0 for a divisor of 0.
float ScaleRaw(std::uint16_t raw, const Data& entry);

// Decodes one page's words of `payload` (n bytes) from `position`,
// advancing it past each word read. A word no entry claims is passed
// over. An entry whose word lies beyond the payload (a packet shorter than
// the data maps expect) has no value; the position stays there. `touched`,
// when given, marks the keys whose reading was set.
void DecodePage(const DataMap& entries, const std::uint8_t* payload, unsigned n,
                std::uint8_t& position, PageReadings& out,
                std::array<bool, kMaxEntries>* touched = nullptr);

// The decoder of a state payload (n bytes): all six pages in order with
// one shared position, into `out`. The display paints from its result and
// the history samples it. Returns the position after the last word read.
std::uint8_t DecodeState(const PageMaps& pages, const std::uint8_t* payload, unsigned n,
                         Readings& out);
