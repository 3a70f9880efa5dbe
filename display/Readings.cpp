/*
 * Turns a state payload into a table of readings. DecodeState starts at byte 0 and lets each page
 * go on at the position where the one before it stopped; DecodePage takes as many words as the
 * page has entries and gives each to the entry with that offset. Entries may thus stand in any
 * order within their page, but the pages must be decoded in order.
 */
#include "Readings.h"

namespace {

constexpr std::uint16_t kNoValue = 0xFFFF;

const Data* EntryAt(const DataMap& entries, std::uint8_t position, unsigned& key) {
    for (const auto& [k, e] : entries)
        if (e.offset == position) {
            key = k;
            return &e;
        }
    return nullptr;
}

}  // namespace

float ScaleRaw(std::uint16_t raw, const Data& e) {
    if (e.divisor == 0) return 0;
    // The sum is a 32-bit signed integer; it wraps instead of overflowing.
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) +
                                               static_cast<std::uint32_t>(e.addend));
    // Raw 650 with addend -400 and divisor 10 gives 25.
    return static_cast<float>(sum) / e.divisor;
}

void DecodePage(const DataMap& entries, const std::uint8_t* payload, unsigned n,
                std::uint8_t& position, PageReadings& out, std::array<bool, kMaxEntries>* touched) {
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        unsigned key = 0;
        const Data* e = EntryAt(entries, position, key);
        if (unsigned{position} + 2 > n) break;  // the rest lies beyond the payload
        const auto word =
            static_cast<std::uint16_t>(payload[position] | payload[position + 1] << 8);
        // Six pages of at most six entries take 72 bytes, so the 8-bit position does not wrap with
        // such maps.
        position = static_cast<std::uint8_t>(position + 2);
        if (!e || key >= out.size()) continue;
        if (touched) (*touched)[key] = true;
        Reading& r = out[key];
        // Compared as a whole word before it is split, since its parts would pass for trend 3 and
        // raw 16383.
        if (word == kNoValue) {
            r = Reading{};
            continue;
        }
        r.present = true;
        r.value = ScaleRaw(word & 0x3FFF, *e);
        r.trend = word >> 14;
    }
    // Entries whose word the payload does not hold have no value.
    for (const auto& [key, e] : entries)
        if (unsigned{e.offset} + 2 > n && key < out.size()) {
            out[key] = Reading{};
            if (touched) (*touched)[key] = true;
        }
}

std::uint8_t DecodeState(const PageMaps& pages, const std::uint8_t* payload, unsigned n,
                         Readings& out) {
    std::uint8_t position = 0;
    for (std::size_t p = 0; p < out.size() && p < pages.size(); ++p)
        DecodePage(pages[p].entries, payload, n, position, out[p]);
    return position;
}
